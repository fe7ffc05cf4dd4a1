// One run of a program on the page: the real terminal display (over
// common/platform/web/tty.cpp) with a plain display alongside it, whose text, exactly what
// print mode writes for the same answers, the page offers as "Save text" and
// "Copy text"; and the run as an HTML document (as print mode's
// --format=html writes it), whose blocks the page shows as they come
// (Module.tty.fragment) in its reading view. The page also learns what
// the program waits for (a typed line, with its question, or a pause:
// Module.tty.waiting) and each line it read (Module.tty.answered), for its
// touch keys, its reading view and the link that types a run's answers.
#pragma once

#include <string_view>

// Runs the body of `program` (its name) to its end and gives its exit code;
// the session's text goes to the page (Module.tty.transcript) whatever the
// end, its HTML document and the answers it took (Module.tty.document,
// Module.tty.taken) unless an error ended it.
int run_in_browser(std::string_view program, void (*body)());
