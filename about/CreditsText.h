// The text that scrolls through the About box's panel.
#pragma once

// 37 lines separated by line feeds, laid out at 14 rows a line: a notice at
// the top and again at the bottom, the credits between.
extern const char creditsText[];
