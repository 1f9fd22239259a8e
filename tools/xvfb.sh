# start_xvfb [WINE_RUN]: runs an Xvfb server for as long as the calling script
# lives and exports DISPLAY for it, on a display the X server chose itself
# (-displayfd), so that no number is taken from under another program. With
# WINE_RUN (a build's wine-run), that build's Wine server is stopped before the
# display goes away, so that no Wine process outlives the display it was
# started on.
start_xvfb() {
  KESTREL_WINE_RUN=${1:-}
  local numbers tries=0
  numbers=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numbers" >/dev/null 2>&1 &
  KESTREL_XVFB_PID=$!
  until grep -q '^[0-9][0-9]*$' "$numbers"; do
    if ! kill -0 "$KESTREL_XVFB_PID" 2>/dev/null || [ $tries -ge 100 ]; then
      rm -f "$numbers"
      echo "could not start Xvfb" >&2
      return 1
    fi
    sleep 0.05
    tries=$((tries + 1))
  done
  export DISPLAY=":$(head -n 1 "$numbers")"
  rm -f "$numbers"
  trap stop_xvfb EXIT
}

stop_xvfb() {
  if [ -n "$KESTREL_WINE_RUN" ]; then "$KESTREL_WINE_RUN" --stop-server || true; fi
  kill "$KESTREL_XVFB_PID" 2>/dev/null || true
  wait "$KESTREL_XVFB_PID" 2>/dev/null || true
}
