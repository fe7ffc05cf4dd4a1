// One run of a program on the page: the real terminal display (over
// common/platform/web/tty.cpp) with a plain display alongside it, whose text, exactly what
// print mode writes for the same answers, the page offers as "Save text" and
// "Copy text"; and the run as a document (Markdown, HTML, LaTeX, as print
// mode's --format writes them), whose HTML blocks the page shows as they
// come (Module.tty.fragment) in its reading view. The page also learns what
// the program waits for (a typed line, with its question, or a pause:
// Module.tty.waiting) and each line it read (Module.tty.answered), for its
// touch keys, its reading view and the link that types a run's answers.
#pragma once

#include <string_view>

// Runs the body of `program` (its name) to its end and gives its exit code;
// the session's text goes to the page (Module.tty.transcript) whatever the
// end, its documents (Module.tty.documents) unless an error ended it.
int run_in_browser(std::string_view program, void (*body)());
