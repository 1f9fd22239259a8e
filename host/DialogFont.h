// The module's dialog templates ask for the bitmap font "MS Sans Serif" 8.
// Wine ships it (Debian's fonts-wine) but does not look in its own font
// folder, so without help every template is drawn in a fallback font of other
// widths, and labels are clipped. tools/wine-run registers the font in each
// prefix's font settings; for a prefix where that has not happened, the host
// adds the font to its own process before any dialog is made.
#pragma once

// Makes "MS Sans Serif" available to this process when it is not, from the
// places Wine's packages put it; does nothing when it already is.
void provideDialogFont();
