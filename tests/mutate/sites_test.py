"""The mutation check's own parts: which faults it makes in a C++ text, and that its comparison of
builds sees code and not debugging records.

  sites_test.py TOOLS_DIR C_COMPILER
"""

import os
import subprocess
import sys
import tempfile
import unittest
from typing import List, Optional, Set, Tuple

TOOLS_DIR, C_COMPILER = sys.argv[1], sys.argv[2]
sys.path.insert(0, TOOLS_DIR)

from elf_code import code_digest  # noqa: E402
from mutants import mutants_of  # noqa: E402


def mutated(text: str) -> Set[Tuple[str, str]]:
    """{(kind, mutated text)} of every mutant of the text."""
    return {(m.kind, m.apply(text)) for m in mutants_of("x.cpp", text)}


def list_macro(first_row: str, comparison: str, number: str) -> str:
    """A list macro of two rows, the second comparing with a number, and its one use."""
    return f"#define LIST(X) \\\n    X({first_row})   \\\n    X(float, b, (c {comparison} {number}))\nLIST(Y)"


def kinds(text: str) -> List[str]:
    return sorted(m.kind for m in mutants_of("x.cpp", text))


class Operators(unittest.TestCase):
    # (what, the text, mutants that must be made, mutants that must not)
    CASES: List[Tuple[str, str, List[Tuple[str, str]], List[Tuple[str, str]]]] = [
        (
            "comparisons turn both ways",
            "bool f(int a) { return a < 1 || a >= 2 || a == 3; }",
            [
                ("comparison", "bool f(int a) { return a <= 1 || a >= 2 || a == 3; }"),
                ("comparison", "bool f(int a) { return a < 1 || a > 2 || a == 3; }"),
                ("comparison", "bool f(int a) { return a < 1 || a >= 2 || a != 3; }"),
            ],
            [],
        ),
        (
            "float literals move their last digit, 9 downwards",
            "float f() { return 0.95f + 1.6763806e-07f + 0.9f; }",
            [
                ("constant", "float f() { return 0.96f + 1.6763806e-07f + 0.9f; }"),
                ("constant", "float f() { return 0.95f + 1.6763807e-07f + 0.9f; }"),
                ("constant", "float f() { return 0.95f + 1.6763806e-07f + 0.8f; }"),
            ],
            [],
        ),
        (
            "integers move by one in their own base; 0 goes to -1 whole",
            "unsigned f() { return 0x6742F0 + 21 + 0u; }",
            [
                ("constant", "unsigned f() { return 0x6742F1 + 21 + 0u; }"),
                ("constant", "unsigned f() { return 0x6742EF + 21 + 0u; }"),
                ("constant", "unsigned f() { return 0x6742F0 + 22 + 0u; }"),
                ("constant", "unsigned f() { return 0x6742F0 + 20 + 0u; }"),
                ("constant", "unsigned f() { return 0x6742F0 + 21 + (-1u); }"),
            ],
            [],
        ),
        (
            "the numbers of a list macro's rows move, the rest of the #define stays",
            list_macro("int, a, 2", "<", "0.4f"),
            [
                ("constant", list_macro("int, a, 3", "<", "0.4f")),
                ("constant", list_macro("int, a, 1", "<", "0.4f")),
                ("constant", list_macro("int, a, 2", "<", "0.5f")),
            ],
            [("comparison", list_macro("int, a, 2", "<=", "0.4f")), ("argument", list_macro("a, int, 2", "<", "0.4f"))],
        ),
        (
            "a difference's operands swap, a chain keeps its order",
            "float f(float a, float b, float c) { return a - b * c - c; }",
            [
                ("operand", "float f(float a, float b, float c) { return b * c - a - c; }"),
                ("operand", "float f(float a, float b, float c) { return c - (a - b * c); }"),
            ],
            [],
        ),
        (
            "a cast stays with its operand",
            "float f(int a, float b) { return (float)a / b; }",
            [("operand", "float f(int a, float b) { return b / (float)a; }")],
            [],
        ),
        (
            "a store is dropped, a declaration is not",
            "void f(float* p) { float x = 1.0f; *p = x; }",
            [("store", "void f(float* p) { float x = 1.0f; {} }")],
            [("store", "void f(float* p) { {} *p = x; }")],
        ),
        (
            "a clamp is the if that compares what it stores with the value stored",
            "float f(float x, float h) { if (x > 1.0f) x = 1.0f; if (h > 0.2f) h = h - 0.1f; return x + h; }",
            [
                ("clamp", "float f(float x, float h) { if (x > 1.0f) {} if (h > 0.2f) h = h - 0.1f; return x + h; }"),
                ("store", "float f(float x, float h) { if (x > 1.0f) x = 1.0f; if (h > 0.2f) {} return x + h; }"),
            ],
            [],
        ),
        (
            "a subscript moves by one, a declared size does not",
            "int f(int i) { char buf[256]; int t[4] = {}; return t[i] + buf[0]; }",
            [
                ("index", "int f(int i) { char buf[256]; int t[4] = {}; return t[i + 1] + buf[0]; }"),
                ("index", "int f(int i) { char buf[256]; int t[4] = {}; return t[i - 1] + buf[0]; }"),
            ],
            [("index", "int f(int i) { char buf[256 + 1]; int t[4] = {}; return t[i] + buf[0]; }")],
        ),
        (
            "an argument swaps with the next, a parameter list does not",
            "void g(int a, int b, int c);\nvoid h(int a, int b) { g(a, b, 3); }",
            [
                ("argument", "void g(int a, int b, int c);\nvoid h(int a, int b) { g(b, a, 3); }"),
                ("argument", "void g(int a, int b, int c);\nvoid h(int a, int b) { g(a, 3, b); }"),
            ],
            [
                ("argument", "void g(int b, int a, int c);\nvoid h(int a, int b) { g(a, b, 3); }"),
                ("argument", "void g(int a, int b, int c);\nvoid h(int b, int a) { g(a, b, 3); }"),
            ],
        ),
        (
            "a case label moves to the next group, the last group's to the one before",
            "bool f(int w) { switch (w) { case 4: case 7: return true; default: return false; } }",
            [
                ("case", "bool f(int w) { switch (w) { case 7: return true; case 4: default: return false; } }"),
                ("case", "bool f(int w) { switch (w) { case 4: return true; case 7: default: return false; } }"),
            ],
            [],
        ),
        (
            "a call, an increment and a break are dropped, a declaration is not",
            "void g(int);\nvoid f(int a) { V v(a); g(a); a++; for (;;) { if (a) break; } }",
            [
                ("call", "void g(int);\nvoid f(int a) { V v(a); {} a++; for (;;) { if (a) break; } }"),
                ("call", "void g(int);\nvoid f(int a) { V v(a); g(a); {} for (;;) { if (a) break; } }"),
                ("statement", "void g(int);\nvoid f(int a) { V v(a); g(a); a++; for (;;) { if (a) {} } }"),
            ],
            [("call", "void g(int);\nvoid f(int a) { {} g(a); a++; for (;;) { if (a) break; } }")],
        ),
        (
            "neighbours swap where the order matters: a store and a use, two calls; not two apart",
            "void f(int* p, int a, int b) { *p = a; a = 0; g(a); h(); p[1] = b; }",
            [
                ("swap", "void f(int* p, int a, int b) { a = 0; *p = a; g(a); h(); p[1] = b; }"),
                ("swap", "void f(int* p, int a, int b) { *p = a; g(a); a = 0; h(); p[1] = b; }"),
                ("swap", "void f(int* p, int a, int b) { *p = a; a = 0; h(); g(a); p[1] = b; }"),
            ],
            [("swap", "void f(int* p, int a, int b) { *p = a; a = 0; g(a); p[1] = b; h(); }")],
        ),
        (
            "a loop's bound moves by one, an if's does not",
            "void f(int* t, int n) { for (int i = 0; i < n; i++) t[i] = 0; if (t[0] < n) g(); }",
            [
                (
                    "bound",
                    "void f(int* t, int n) { for (int i = 0; i < n + 1; i++) t[i] = 0; if (t[0] < n) g(); }",
                ),
                (
                    "bound",
                    "void f(int* t, int n) { for (int i = 0; i < n - 1; i++) t[i] = 0; if (t[0] < n) g(); }",
                ),
            ],
            [
                (
                    "bound",
                    "void f(int* t, int n) { for (int i = 0; i < n; i++) t[i] = 0; if (t[0] < n + 1) g(); }",
                )
            ],
        ),
        (
            "the whole condition of an if, a while and a for is negated",
            "void f(int a) { if (a > 1 && a < 4) g(); while (a) a--; for (; a < 3;) a++; }",
            [
                (
                    "negation",
                    "void f(int a) { if (!(a > 1 && a < 4)) g(); while (a) a--; for (; a < 3;) a++; }",
                ),
                (
                    "negation",
                    "void f(int a) { if (a > 1 && a < 4) g(); while (!(a)) a--; for (; a < 3;) a++; }",
                ),
                (
                    "negation",
                    "void f(int a) { if (a > 1 && a < 4) g(); while (a) a--; for (; !(a < 3);) a++; }",
                ),
            ],
            [],
        ),
        (
            "a name turns into a similar one the sources use: old and new, x and z; a declaration stays",
            "struct V { float x, y, z; };\nfloat oldS, newS, nightS;\nvoid f(V v) { oldS = v.x; }",
            [
                (
                    "name",
                    "struct V { float x, y, z; };\nfloat oldS, newS, nightS;\nvoid f(V v) { newS = v.x; }",
                ),
                (
                    "name",
                    "struct V { float x, y, z; };\nfloat oldS, newS, nightS;\nvoid f(V v) { oldS = v.y; }",
                ),
                (
                    "name",
                    "struct V { float x, y, z; };\nfloat oldS, newS, nightS;\nvoid f(V v) { oldS = v.z; }",
                ),
            ],
            [
                (
                    "name",
                    "struct V { float x, x, z; };\nfloat oldS, newS, nightS;\nvoid f(V v) { oldS = v.x; }",
                ),
                (
                    "name",
                    "struct V { float x, y, z; };\nfloat oldS, oldS, nightS;\nvoid f(V v) { oldS = v.x; }",
                ),
            ],
        ),
    ]

    def test_each_operator_makes_its_fault(self) -> None:
        for what, text, wanted, unwanted in self.CASES:
            with self.subTest(what):
                made = mutated(text)
                for mutant in wanted:
                    self.assertIn(mutant, made)
                for mutant in unwanted:
                    self.assertNotIn(mutant, made)

    def test_no_two_mutants_make_the_same_text(self) -> None:
        # The clamp and the store of a[i] would both drop the statement, `a[i]` to `a[i + 1]` is
        # made twice: each text once.
        text = "void f(int* a, int i) { if (a[i] > 1) a[i] = 1; }"
        made = [m.apply(text) for m in mutants_of("x.cpp", text)]
        self.assertEqual(len(made), len(set(made)))
        self.assertIn("void f(int* a, int i) { if (a[i] > 1) {} }", made)
        self.assertEqual(1, made.count("void f(int* a, int i) { if (a[i + 1] > 1) a[i] = 1; }"))


class LeftAlone(unittest.TestCase):
    def test_nothing_outside_the_code_is_touched(self) -> None:
        text = "\n".join(
            [
                "// a < b, x = 1;",
                "/* 2 - 1 */",
                "#define LIMIT(a, b) (a < b) \\",
                "  - b",
                "#define HELPER(base) base##8 base##4",
                "#if LIMIT(1, 2) > 3",
                "#include <stdio.h>",
                "#endif",
                'static_assert(sizeof(int) == 4, "int is 4 bytes");',
                '__asm__(".word 1\\n" "b.w memcpy\\n");',
                'const char* s = "a < b - 1";',
                "char c = '<';",
                "struct I { virtual void f() = 0; };",
                "int g(int a) { return a < 2; }",
            ]
        )
        # Only the last line's code: its comparison and its number's two neighbours.
        self.assertEqual(kinds(text), ["comparison", "constant", "constant"])

    def test_the_line_of_a_site_is_its_line_in_the_file(self) -> None:
        text = "/* one\n two */\n#define X \\\n  1\nint f(int a) {\n  return a < 2;\n}\n"
        lines = {(m.kind, m.line) for m in mutants_of("x.cpp", text)}
        self.assertEqual(lines, {("comparison", 6), ("constant", 4), ("constant", 6)})


class CodeDigest(unittest.TestCase):
    def compile(self, folder: str, name: str, text: str) -> Optional[str]:
        # One file name in folders of their own, as a mutant's source is the original's.
        os.makedirs(os.path.join(folder, name))
        source = os.path.join(folder, name, "unit.c")
        with open(source, "w") as stream:
            stream.write(text)
        subprocess.run([C_COMPILER, "-O2", "-g", "-c", source, "-o", source + ".o"], check=True)
        return code_digest(source + ".o")

    def test_only_code_changes_change_the_digest(self) -> None:
        with tempfile.TemporaryDirectory() as folder:
            original = self.compile(folder, "a", "int f(int a) { return a + 1; }\n")
            # The same code two lines and some columns later: only the debugging records differ.
            moved = self.compile(folder, "b", "\n\nint   f(int a) {   return a + 1; }\n")
            changed = self.compile(folder, "c", "int f(int a) { return a + 2; }\n")
            self.assertIsNotNone(original)
            self.assertEqual(original, moved)
            self.assertNotEqual(original, changed)

    def test_a_file_that_is_no_elf_has_no_digest(self) -> None:
        with tempfile.NamedTemporaryFile("wb", suffix=".txt") as stream:
            stream.write(b"plain text")
            stream.flush()
            self.assertIsNone(code_digest(stream.name))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
