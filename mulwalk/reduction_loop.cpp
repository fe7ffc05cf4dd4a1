// The walkthrough for a modulus whose square exceeds the arithmetic: split
// a = a'*g + r with g = [limit/m], so that a*b + s = a'*(g*b) + (r*b + s)
// with both g*b and r*b + s within limit, and repeat on a', b', s' until
// a' = 0.
#include <cstdint>

#include "common/console/console.hpp"
#include "common/numbers/derived.hpp"
#include "common/numbers/number_text.hpp"
#include "common/numbers/whole.hpp"
#include "mulwalk/walkthrough.hpp"

namespace mulwalk {

namespace {

// A line of prose, its formulas between $ signs (write_prose).
void write_line(std::string_view text) {
    write_prose(text);
    end_line();
}

// The empty row that ends every stage, and the pause after it.
void end_stage() {
    end_line();
    pause_line();
}

void write_sum(Whole factor, Whole other, Whole addend) {
    write_whole(factor);
    write_char('*');
    write_whole(other);
    write_text(" + ");
    write_whole(addend);
}

// The remembered column, for aligning a relation under the " = " above.
void mark_here() {
    mark_column = static_cast<std::int16_t>(cursor_column());
    mark(MarkKind::step_align);
}

// Back to the remembered column on this row.
void go_to_mark() {
    go_to(mark_column, cursor_row());
    mark(MarkKind::step_align);
}

void introduce() {
    write_prose("We set $g = [");
    write_whole(limit);
    write_prose("/m]$, so that $g*m ≤ ");
    write_whole(limit);
    write_prose("$.");
    end_line();
    mark(MarkKind::steps_begin);
    write_text("   g = ");
    write_derived(g, "$g =$ ", "$g = [{}/m]$, the whole part of ${}/{}$", {limit, limit, m});
    end_line();
    write_text("   g*m = ");
    write_whole(g);
    write_char('*');
    write_whole(m);
    mark_here();
    write_text(" = ");
    write_derived(g * m, "$g*m =$ ", "$g*m = {}*{}$", {g, m});
    end_line();
    go_to_mark();
    write_text(" ≤ ");
    write_whole(limit);
    write_char('.');
    end_line();
    mark(MarkKind::steps_end);
    s = 0;
    write_line("We seek to evaluate $a*b + s (mod m)$, where initially $s = 0$.");
    end_stage();
}

void split_a() {
    a_prime = a / g;
    r = a - a_prime * g;
    write_prose("We divide $g$ into $a$, obtaining a quotient $a'$ and");
    write_line(" a remainder $r$.");
    write_line("For speed we round to the nearest integer.");
    mark(MarkKind::steps_begin);
    write_text("a = a'*g + r    ");
    write_whole(a);
    write_text(" = ");
    write_derived(a_prime, "$a' =$ ", "$a'$ is $a/g = {}/{}$ rounded to the nearest whole number", {a, g});
    write_char('*');
    write_whole(g);
    // Written as its sign and its magnitude: asked for as the value it is.
    check_derived(r, "$r =$ ", "$r = a - a'*g = {} - {}*{}$", {a, a_prime, g});
    if (r >= 0) {
        write_text(" + ");
        write_whole(r);
    } else {
        write_text(" - ");
        write_whole(-r);
    }
    end_line();
    mark(MarkKind::steps_end);
    end_stage();
}

void reduce_g_times_b() {
    write_prose("Hence $a*b + s = (a'*g + r)*b + s = a'*(g*b)");
    write_line(" + (r*b + s)$.");
    write_prose("Since $g*b < g*m ≤ ");
    write_whole(limit);
    write_line("$, we may calculate");
    write_prose("$g*b$, and reduce $(mod m)$, say $g*b ≡ b' (mod m)$");
    write_line(", $0 ≤ b' < m$.");
    mark(MarkKind::steps_begin);
    write_text("g*b = ...          ");
    write_whole(g);
    write_char('*');
    write_whole(b);
    b_prime = b * g;
    mark_here();
    write_text(" = ");
    write_derived(b_prime, "$g*b =$ ", "$g*b = {}*{}$", {g, b});
    end_line();
    const Whole product = b_prime;
    b_prime = least_residue(b_prime, m);
    write_text("    ≡ b' (mod m)");
    go_to_mark();
    write_text(" ≡ ");
    write_residue_of(b_prime, '.', "$b' =$ ",
                     "$b'$ is the residue of $g*b = {}$ modulo $m = {}$ with $0 ≤ b' < m$", {product, m});
    end_line();
    mark(MarkKind::steps_end);
    end_stage();
}

void reduce_r_times_b_plus_s() {
    write_prose("Since $│r*b + s│ < (g/2)*m + m < g*m ≤ ");
    write_whole(limit);
    write_line("$,");
    write_line("we may calculate $r*b + s$, and reduce $(mod m)$,");
    write_line("say $r*b + s ≡ s' (mod m)$, $0 ≤ s < m$.");
    mark(MarkKind::steps_begin);
    write_text("  r*b + s                   ");
    write_sum(r, b, s);
    end_line();
    s_prime = r * b + s;
    write_text("= ...                     = ");
    write_derived(s_prime, "$r*b + s =$ ", "$r*b + s = {}*{} + {}$", {r, b, s});
    end_line();
    const Whole sum = s_prime;
    s_prime = least_residue(s_prime, m);
    write_text("≡ s' (mod m)              ≡ ");
    write_residue_of(s_prime, '.', "$s' =$ ",
                     "$s'$ is the residue of $r*b + s = {}$ modulo $m = {}$ with $0 ≤ s' < m$", {sum, m});
    end_line();
    mark(MarkKind::steps_end);
    end_stage();
}

void sum_up() {
    write_line("Hence");
    mark(MarkKind::steps_begin);
    write_text("  a*b + s                     ");
    write_sum(a, b, s);
    end_line();
    write_text("≡ a'*b' + s' (mod m)        ≡ ");
    write_sum(a_prime, b_prime, s_prime);
    end_line();
    mark(MarkKind::steps_end);
    end_stage();
}

}  // namespace

void reduction_loop() {
    // The rounded quotient is the floor or one above it.
    g = limit / m;
    if (g * m > limit) g = g - 1;
    introduce();
    while (a > 0) {
        split_a();
        reduce_g_times_b();
        reduce_r_times_b_plus_s();
        sum_up();
        a = a_prime;
        b = b_prime;
        s = s_prime;
        if (a > 0) {
            write_line("We have made progress, since $a' < a/g + 1$.");
            write_line("We set $a = a'$, $b = b'$, $s = s'$, and repeat.");
            end_stage();
        }
    }
    write_line("Since $a' = 0$, $s'$ is the desired number:");
}

}  // namespace mulwalk
