# start_xvfb [WINE_RUN]: runs an Xvfb server on a free display for as long as
# the calling script lives and exports DISPLAY for it. With WINE_RUN (a build's
# wine-run), that build's Wine server is stopped before the display goes away,
# so that no Wine process outlives the display it was started on.
start_xvfb() {
  KESTREL_WINE_RUN=${1:-}
  local n
  for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      KESTREL_XVFB_PID=$!
      local tries=0
      while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
      if kill -0 "$KESTREL_XVFB_PID" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        trap stop_xvfb EXIT
        return 0
      fi
    fi
  done
  echo "could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  if [ -n "$KESTREL_WINE_RUN" ]; then "$KESTREL_WINE_RUN" --stop-server || true; fi
  kill "$KESTREL_XVFB_PID" 2>/dev/null || true
  wait "$KESTREL_XVFB_PID" 2>/dev/null || true
}
