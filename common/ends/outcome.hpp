// How a run ended, as a value: what the program found or why it stopped,
// recorded where it ends (end_program, run_time_error, the console's break,
// the prompted entry's refusal) and carried up to the runner by the
// ProgramEnd. The sheets, their keys, a tutor and the tests read this, never
// the words on the screen.
#pragma once

#include <cstdint>

struct Outcome {
    enum class Kind {
        none,  // the body returned without saying (or the keys of a test ran out)
        // rootmod
        root,                      // value: the root x, the smaller of the two; modulus: p
        no_root,                   // a is a quadratic nonresidue of p (p taken for prime)
        even,                      // p is even
        composite_by_euler,        // z^((p-1)/2) is not ±1: p is composite
        composite_by_fermat,       // a^(p-1) is not 1: p is composite
        composite_by_root_of_one,  // a square root of 1 other than ±1: p is composite
        order_not_fallen,          // the order of b did not fall: p is composite
        wrong_answer,              // the root found does not square to a
        modulus_too_big,           // the residue products refuse a modulus above 10^18
        negative_exponent,         // the modular power refuses a negative exponent
        // mulwalk
        residue,               // value: s, the residue of a*b; modulus: m
        modulus_out_of_range,  // the modulus is not positive or exceeds 10^18
        // either program
        refused,         // print mode: an answer the dialogue would ask for again
        missing_answer,  // print mode: the answers ran out at a question
        run_time_error,  // value: its code (106, 200, 205, 207)
        break_typed,     // Ctrl-C
    };
    Kind kind = Kind::none;
    std::int64_t value = 0;
    std::int64_t modulus = 0;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};
