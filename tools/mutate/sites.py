"""The mutation sites of a C++ file: small faults a programmer could make, found in its tokens.

Each mutant is a list of replacements of ranges of the original text (most are one; a case label
moved is a removal and an insertion). The kinds:

- comparison: < and <=, > and >=, == and != turned into each other;
- constant: a float literal's last digit nudged by one, an integer literal plus or minus one,
  in code and in the body of a #define (the rows of a list macro hold values, as its defaults);
- case: one case label of a switch moved to the neighbouring group of labels;
- store, clamp: an assignment statement dropped (a clamp when it is the one statement of an if
  that compares the stored variable: `if (x > 1.0f) x = 1.0f;`);
- operand: the two operands of a - b or a / b swapped;
- index: a subscript x[i] turned into x[i + 1] and x[i - 1];
- argument: an argument of a call swapped with the next.

Nothing inside a comment, a string or character literal, a static_assert or an asm statement is
touched, nor anything of a preprocessor line but the numbers of a #define's body.
"""

import re
from typing import Iterator, List, Optional, Set, Tuple

from cxx_tokens import IDENT, NUMBER, PUNCT, STRING, Token, match_brackets, tokenize

KEYWORDS = set(
    """alignas alignof asm auto bool break case catch char class const constexpr const_cast continue
    decltype default delete do double dynamic_cast else enum explicit extern false float for friend
    goto if inline int long mutable namespace new noexcept nullptr operator private protected public
    register reinterpret_cast return short signed sizeof static static_assert static_cast struct
    switch template this throw true try typedef typename union unsigned using virtual void volatile
    while __asm__ __attribute__ __builtin_offsetof""".split()
)
# Keywords that name a value and so end an operand like an identifier does.
VALUE_KEYWORDS = {"true", "false", "nullptr", "this"}
# Keywords that begin a statement that is no expression statement.
TYPE_KEYWORDS = set(
    """auto bool char class const constexpr double enum extern float inline int long register short
    signed static struct typedef union unsigned using virtual void volatile""".split()
)
NOT_CALLS = {
    "if",
    "while",
    "for",
    "switch",
    "return",
    "sizeof",
    "alignof",
    "decltype",
    "static_assert",
    "__attribute__",
    "asm",
    "__asm__",
    "defined",
    "operator",
    "catch",
    "alignas",
    "noexcept",
}
EXCLUDED_STATEMENTS = {"static_assert", "asm", "__asm__"}

COMPARISONS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
ASSIGNMENTS = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
BINARY_PRECEDENCE = {
    "*": 13,
    "/": 13,
    "%": 13,
    "+": 12,
    "-": 12,
    "<<": 11,
    ">>": 11,
    "<": 9,
    "<=": 9,
    ">": 9,
    ">=": 9,
    "==": 8,
    "!=": 8,
    "&": 7,
    "^": 6,
    "|": 5,
    "&&": 4,
    "||": 3,
    "?": 2,
    ":": 2,
}
PREFIX_OPERATORS = {"-", "+", "!", "~", "*", "&", "++", "--"}
SWAPPED_OPERATORS = ("-", "/")


class Mutant:
    __slots__ = ("path", "line", "column", "kind", "change", "edits")

    def __init__(
        self, path: str, line: int, kind: str, change: str, edits: List[Tuple[int, int, str]], column: int = 0
    ) -> None:
        self.path = path  # relative to the tree's root
        self.line = line
        self.column = column  # of the token the change is about, from 1
        self.kind = kind
        self.change = change  # what a person reads: "< to <=", "store dropped: x = 0;"
        self.edits = edits  # [(start, end, replacement)] on the original text, in order

    def apply(self, text: str) -> str:
        out, at = [], 0
        for start, end, replacement in self.edits:
            out.append(text[at:start])
            out.append(replacement)
            at = end
        out.append(text[at:])
        return "".join(out)


def _squeeze(text: str, limit: int = 72) -> str:
    text = " ".join(text.split())
    return text if len(text) <= limit else text[: limit - 3] + "..."


class _File:
    """A file's tokens with what the operators ask of them."""

    def __init__(self, path: str, text: str) -> None:
        self.path, self.text = path, text
        self.directives: List[Tuple[int, int, int]] = []
        self.tokens = tokenize(text, self.directives)
        self.partner = match_brackets(self.tokens)
        self.excluded = self._excluded_ranges()
        self.enclosing = self._enclosing_openers()

    # ---- Where the operators may not go

    def _excluded_ranges(self) -> Set[int]:
        """Indices of tokens inside static_asserts and asm statements."""
        excluded: Set[int] = set()
        toks = self.tokens
        for i, tok in enumerate(toks):
            if tok.kind == IDENT and tok.text in EXCLUDED_STATEMENTS and i + 1 < len(toks) and toks[i + 1].text == "(":
                end = self.partner[i + 1]
                excluded.update(range(i, end + 1))
        return excluded

    def _enclosing_openers(self) -> List[int]:
        """For each token, the index of the innermost bracket that holds it (-1 at file level)."""
        enclosing: List[int] = []
        stack: List[int] = []
        for i, tok in enumerate(self.tokens):
            if tok.kind == PUNCT and tok.text in ")]}":
                stack.pop()
            enclosing.append(stack[-1] if stack else -1)
            if tok.kind == PUNCT and tok.text in "([{":
                stack.append(i)
        return enclosing

    # ---- Token classes

    def text_of(self, first: int, last: int) -> str:
        return self.text[self.tokens[first].start : self.tokens[last].end]

    def is_operand_end(self, i: int) -> bool:
        """The token ends an operand, so that an operator after it is binary."""
        if i < 0:
            return False
        tok = self.tokens[i]
        if tok.kind in (NUMBER, STRING):
            return True
        if tok.kind == IDENT:
            return tok.text not in KEYWORDS or tok.text in VALUE_KEYWORDS
        if tok.text == "]":
            return True
        if tok.text == ")":
            return not self.is_cast(self.partner[i], i)
        if tok.text in ("++", "--"):
            return self.is_operand_end(i - 1)
        return False

    def is_cast(self, open_index: int, close_index: int) -> bool:
        """The parenthesised group is a C cast: a type name, maybe starred, and an operand after."""
        if self.is_operand_end(open_index - 1):
            return False  # the parentheses of a call
        inner = self.tokens[open_index + 1 : close_index]
        words = 0
        while words < len(inner) and (inner[words].kind == IDENT or inner[words].text == "::"):
            words += 1
        if words == 0 or inner[0].kind != IDENT or any(t.text not in ("*", "&") for t in inner[words:]):
            return False
        names = [t.text for t in inner[:words] if t.kind == IDENT]
        if len(names) > 1 or words < len(inner):
            return True  # (unsigned int), (T*): no expression looks like that
        if close_index + 1 >= len(self.tokens):
            return False
        after = self.tokens[close_index + 1]
        if after.kind in (IDENT, NUMBER, STRING) or after.text == "(":
            return True  # (name) followed by an operand
        # (name) -x is a difference unless the name is plainly a type.
        typeish = names[0] in TYPE_KEYWORDS or names[0].endswith("_t")
        return typeish and after.text in PREFIX_OPERATORS

    def skip_name_back(self, i: int) -> int:
        """From the last token of a (qualified) name, the index of its first token."""
        while i >= 2 and self.tokens[i - 1].text == "::" and self.tokens[i - 2].kind == IDENT:
            i -= 2
        return i

    def _is_type_word(self, tok: Token) -> bool:
        return tok.kind == IDENT and (tok.text not in KEYWORDS or tok.text in TYPE_KEYWORDS)

    def is_declarator(self, name_index: int) -> bool:
        """The name at this index is being declared: a type stands before it."""
        i = self.skip_name_back(name_index) - 1
        starred = False
        while i >= 0 and self.tokens[i].text in ("*", "&", "const", "volatile"):
            starred = starred or self.tokens[i].text in ("*", "&")
            i -= 1
        if i < 0:
            return False
        before = self.tokens[i]
        if before.text == ">":
            return True  # a template's type
        if not self._is_type_word(before):
            return False
        if not starred:
            return True  # two names in a row
        # T * name is a product unless T begins a declaration.
        j = self.skip_name_back(i) - 1
        while j >= 0 and self.tokens[j].kind == IDENT and self.tokens[j].text in TYPE_KEYWORDS:
            j -= 1
        return j < 0 or self.tokens[j].text in (";", "{", "}", "(", ",", ":")

    # ---- Expression extents

    def left_operand(self, op_index: int, precedence: int) -> int:
        """Index of the first token of the left operand of a left-associative binary operator."""
        i = op_index - 1
        first = op_index
        while i >= 0:
            tok = self.tokens[i]
            if tok.kind == PUNCT and tok.text in ")]":
                first = i = self.partner[i]
                i -= 1
                continue
            if tok.kind == PUNCT and tok.text in "([{;,":
                break
            if tok.kind == PUNCT and tok.text in BINARY_PRECEDENCE and self.is_operand_end(i - 1):
                if BINARY_PRECEDENCE[tok.text] < precedence or tok.text in "?:":
                    break
                first = i = i - 1
                continue
            if tok.kind == PUNCT and tok.text in ASSIGNMENTS:
                break
            if tok.kind == PUNCT and tok.text in PREFIX_OPERATORS | {".", "->", "::"}:
                first = i
                i -= 1
                continue
            if tok.kind == IDENT and tok.text in KEYWORDS and tok.text not in VALUE_KEYWORDS | {"sizeof"}:
                break
            if tok.kind in (IDENT, NUMBER, STRING):
                first = i
                i -= 1
                continue
            break
        return first

    def right_operand(self, op_index: int, precedence: int) -> int:
        """Index of the last token of the right operand: operators binding tighter only."""
        toks, n = self.tokens, len(self.tokens)
        i = op_index + 1
        last = op_index
        while i < n:
            # Prefix operators and casts.
            while i < n and (toks[i].text in PREFIX_OPERATORS or toks[i].text == "sizeof"):
                i += 1
            if i < n and toks[i].text == "(" and self.is_cast(i, self.partner[i]):
                i = self.partner[i] + 1
                continue
            if i >= n:
                break
            tok = toks[i]
            if tok.text == "(":
                i = self.partner[i]
            elif tok.kind in (IDENT, NUMBER, STRING):
                while i + 2 < n and toks[i + 1].text == "::" and toks[i + 2].kind == IDENT:
                    i += 2
            else:
                break
            # Postfix: calls, subscripts, members, increments.
            while i + 1 < n:
                nxt = toks[i + 1]
                if nxt.text in ("(", "["):
                    i = self.partner[i + 1]
                elif nxt.text in (".", "->") and i + 2 < n:
                    i += 2
                elif nxt.text in ("++", "--"):
                    i += 1
                else:
                    break
            last = i
            if i + 1 < n and toks[i + 1].text in BINARY_PRECEDENCE and BINARY_PRECEDENCE[toks[i + 1].text] > precedence:
                i += 2
                continue
            break
        return last

    def has_top_level_operator(self, first: int, last: int, at_most: int) -> bool:
        """A binary operator of precedence at_most or lower stands at depth 0 in the range."""
        i = first
        while i <= last:
            tok = self.tokens[i]
            if tok.text in "([" and tok.kind == PUNCT:
                i = self.partner[i] + 1
                continue
            if tok.kind == PUNCT and (tok.text in ASSIGNMENTS or tok.text == ","):
                return True
            if tok.kind == PUNCT and tok.text in BINARY_PRECEDENCE and i > first and self.is_operand_end(i - 1):
                if BINARY_PRECEDENCE[tok.text] <= at_most:
                    return True
            i += 1
        return False

    def mutant(self, kind: str, index: int, change: str, edits: List[Tuple[int, int, str]]) -> Mutant:
        start = self.tokens[index].start
        column = start - self.text.rfind("\n", 0, start)
        return Mutant(self.path, self.tokens[index].line, kind, change, edits, column)


# ---- The operators


def _comparisons(f: _File) -> Iterator[Mutant]:
    for i, tok in enumerate(f.tokens):
        if tok.kind != PUNCT or tok.text not in COMPARISONS or i in f.excluded:
            continue
        prev = f.tokens[i - 1].text if i else ""
        if prev in ("template", "operator", "static_cast", "reinterpret_cast", "const_cast", "dynamic_cast"):
            continue
        new = COMPARISONS[tok.text]
        yield f.mutant("comparison", i, f"{tok.text} to {new}", [(tok.start, tok.end, new)])


_INT_RE = re.compile(r"^(0[xX][0-9a-fA-F]+|0[bB][01]+|0[0-7]*|[1-9][0-9]*)([uUlLzZ]*)$")


def _nudged_float(text: str) -> Optional[str]:
    """The float literal with the last digit of its significand moved by one (down from 9)."""
    body = text.rstrip("fFlL")
    suffix = text[len(body) :]
    m = re.match(r"^([0-9.]*)([eE][+-]?[0-9]+)?$", body)
    if not m or not any(c.isdigit() for c in m.group(1)):
        return None
    significand = m.group(1)
    j = max(k for k, c in enumerate(significand) if c.isdigit())
    digit = int(significand[j])
    digit = digit + 1 if digit < 9 else digit - 1
    return significand[:j] + str(digit) + significand[j + 1 :] + (m.group(2) or "") + suffix


def _format_integer(value: int, like: str, suffix: str) -> str:
    if like[:2] in ("0x", "0X"):
        digits = like[2:]
        out = format(value, "X" if digits.upper() == digits and any(c.isalpha() for c in digits) else "x")
        return like[:2] + out.rjust(len(digits), "0") + suffix
    if like[:2] in ("0b", "0B"):
        return like[:2] + format(value, "b").rjust(len(like) - 2, "0") + suffix
    if len(like) > 1 and like[0] == "0":
        return "0" + format(value, "o") + suffix
    return str(value) + suffix


def _is_pure_specifier(f: _File, i: int) -> bool:
    """The 0 of `virtual ... ) = 0;`."""
    toks = f.tokens
    j = i - 2
    while j >= 0 and toks[j].text in ("const", "override", "noexcept"):
        j -= 1
    return (
        toks[i].text == "0"
        and i >= 2
        and toks[i - 1].text == "="
        and j >= 0
        and toks[j].text == ")"
        and i + 1 < len(toks)
        and toks[i + 1].text == ";"
    )


def _nudged_constant(literal_text: str) -> List[str]:
    """The texts a number literal is nudged to: an integer's plus and minus one, a float's last digit."""
    text = literal_text.replace("'", "")
    m = _INT_RE.match(text)
    if m:
        literal, suffix = m.group(1), m.group(2)
        octal = len(literal) > 1 and literal[0] == "0" and literal[1] in "01234567"
        value = int(literal, 8) if octal else int(literal, 0)
        down = _format_integer(value - 1, literal, suffix) if value > 0 else f"(-1{suffix})"
        return [_format_integer(value + 1, literal, suffix), down]
    new = _nudged_float(text)
    return [new] if new is not None else []


def _constants(f: _File) -> Iterator[Mutant]:
    for i, tok in enumerate(f.tokens):
        if tok.kind != NUMBER or i in f.excluded or _is_pure_specifier(f, i):
            continue
        for new in _nudged_constant(tok.text):
            yield f.mutant("constant", i, f"{tok.text} to {new}", [(tok.start, tok.end, new)])


def _define_constants(f: _File) -> Iterator[Mutant]:
    """The numbers of each #define's body: read as text of its own, its continuations as spaces."""
    for start, end, line in f.directives:
        directive = f.text[start:end]
        if not re.match(r"#\s*define\b", directive):
            continue
        body = " " + directive[1:].replace("\\\n", " \n")
        body_tokens = tokenize(body)
        for k, tok in enumerate(body_tokens):
            pasted = (k and body_tokens[k - 1].text == "##") or (
                k + 1 < len(body_tokens) and body_tokens[k + 1].text == "##"
            )
            if tok.kind != NUMBER or pasted:  # a number pasted onto a name is part of the name
                continue
            at = start + tok.start
            column = at - f.text.rfind("\n", 0, at)
            for new in _nudged_constant(tok.text):
                yield Mutant(
                    f.path,
                    line + tok.line - 1,
                    "constant",
                    f"{tok.text} to {new}",
                    [(at, at + len(tok.text), new)],
                    column,
                )


def _switch_labels(f: _File, open_index: int) -> List[Tuple[int, int]]:
    """The labels directly in a switch body: [(first token, colon token)], in order."""
    labels = []
    i, close = open_index + 1, f.partner[open_index]
    while i < close:
        tok = f.tokens[i]
        if tok.kind == PUNCT and tok.text in "([{":
            i = f.partner[i] + 1
            continue
        if tok.kind == IDENT and tok.text in ("case", "default"):
            j = i + 1
            while j < close and f.tokens[j].text != ":":
                j = f.partner[j] + 1 if f.tokens[j].text in "([" else j + 1
            labels.append((i, j))
            i = j + 1
            continue
        i += 1
    return labels


def _cases(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for i, tok in enumerate(toks):
        if tok.kind != IDENT or tok.text != "switch" or i in f.excluded:
            continue
        body = f.partner[i + 1] + 1
        if body >= len(toks) or toks[body].text != "{":
            continue
        labels = _switch_labels(f, body)
        groups: List[List[Tuple[int, int]]] = []
        for label in labels:
            if groups and groups[-1][-1][1] + 1 == label[0]:
                groups[-1].append(label)
            else:
                groups.append([label])
        if len(groups) < 2:
            continue
        for g, group in enumerate(groups):
            target = groups[g + 1] if g + 1 < len(groups) else groups[g - 1]
            for first, colon in group:
                if toks[first].text != "case":
                    continue
                label_text = f.text_of(first, colon)
                remove_end = toks[colon + 1].start
                insert_at = toks[target[0][0]].start
                removal = (toks[first].start, remove_end, "")
                insertion = (insert_at, insert_at, label_text + " ")
                edits = sorted([removal, insertion])
                change = f"{_squeeze(label_text)} moved to the group of {_squeeze(f.text_of(*target[0]))}"
                yield f.mutant("case", first, change, edits)


def _statement_start(f: _File, i: int) -> bool:
    """The token begins a statement of a block."""
    if i in f.excluded:
        return False
    holder = f.enclosing[i]
    if holder < 0 or f.tokens[holder].text != "{":
        return False
    prev = f.tokens[i - 1]
    if prev.text in (";", "{", "}") or prev.text in ("else", "do"):
        return True
    if prev.text == ")":
        opener = f.partner[i - 1]
        return opener > 0 and f.tokens[opener - 1].text in ("if", "for", "while")
    if prev.text == ":":
        j = i - 2
        while j >= 0 and f.tokens[j].text not in ("case", "default", ";", "{", "}", "?"):
            j -= 1
        return j >= 0 and f.tokens[j].text in ("case", "default")
    return False


def _statement_tokens(f: _File, start: int) -> Optional[List[int]]:
    """The indices of the tokens of the simple statement at `start` outside its brackets, the `;`
    that ends it last; None when a brace comes first (a block, a lambda, a braced initialiser) or
    the file ends."""
    toks = f.tokens
    out: List[int] = []
    i = start
    while i < len(toks):
        tok = toks[i]
        if tok.kind == PUNCT and tok.text in "([":
            i = f.partner[i] + 1
            continue
        if tok.kind == PUNCT and tok.text in "{}":
            return None
        out.append(i)
        if tok.text == ";":
            return out
        i += 1
    return None


def _assignment_statement(f: _File, start: int) -> Optional[Tuple[int, int]]:
    """(assignment operator index, end ';' index) of an expression statement that stores, or None."""
    toks = f.tokens
    if toks[start].kind == IDENT and toks[start].text in KEYWORDS and toks[start].text not in VALUE_KEYWORDS:
        return None
    tokens = _statement_tokens(f, start)
    if tokens is None:
        return None
    op = next((i for i in tokens if toks[i].kind == PUNCT and toks[i].text in ASSIGNMENTS), None)
    if op is None:
        return None
    # A declaration with an initialiser is no store: a type stands before the name.
    lhs = [t for t in toks[start:op]]
    if lhs and lhs[-1].kind == IDENT and f.is_declarator(op - 1):
        return None
    return op, tokens[-1]


def _clamp_condition(f: _File, body_start: int, lhs_text: str, rhs_text: str) -> bool:
    """The statement is the one statement of an if that compares the variable it stores with the
    value it stores: `if (x > limit) x = limit;`."""
    toks = f.tokens
    j = body_start - 1
    if toks[j].text == "{":
        j -= 1
    if toks[j].text != ")":
        return False
    opener = f.partner[j]
    if opener == 0 or toks[opener - 1].text != "if":
        return False
    condition = toks[opener + 1 : j]
    depth_zero = []
    k = 0
    while k < len(condition):
        if condition[k].text in "([":
            k = f.partner[opener + 1 + k] - opener
            continue
        depth_zero.append(k)
        k += 1
    for k in depth_zero:
        if condition[k].text in ("<", "<=", ">", ">="):
            left = "".join(t.text for t in condition[:k])
            right = "".join(t.text for t in condition[k + 1 :])
            if (lhs_text, rhs_text) in ((left, right), (right, left)):
                return True
    return False


def _stores(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for i in range(1, len(toks)):
        if not _statement_start(f, i):
            continue
        found = _assignment_statement(f, i)
        if found is None:
            continue
        op, end = found
        statement = f.text_of(i, end)
        lhs_text = "".join(t.text for t in toks[i:op])
        rhs_text = "".join(t.text for t in toks[op + 1 : end])
        braced_single = toks[i - 1].text == "{" and end + 1 < len(toks) and toks[end + 1].text == "}"
        body_of_if = toks[i - 1].text == ")" or braced_single
        after = end + 2 if braced_single else end + 1
        no_else = after >= len(toks) or toks[after].text != "else"
        if body_of_if and no_else and toks[op].text == "=" and _clamp_condition(f, i, lhs_text, rhs_text):
            opener = f.partner[i - 2 if braced_single else i - 1]
            kind, change = "clamp", f"clamp dropped: {_squeeze(f.text_of(opener - 1, end))}"
        else:
            kind, change = "store", f"store dropped: {_squeeze(statement)}"
        yield f.mutant(kind, i, change, [(toks[i].start, toks[end].end, "{}")])


def _operands(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for i, tok in enumerate(toks):
        if tok.kind != PUNCT or tok.text not in SWAPPED_OPERATORS or i in f.excluded:
            continue
        if not f.is_operand_end(i - 1):
            continue
        precedence = BINARY_PRECEDENCE[tok.text]
        first = f.left_operand(i, precedence)
        last = f.right_operand(i, precedence)
        if first >= i or last <= i:
            continue
        left, right = f.text_of(first, i - 1), f.text_of(i + 1, last)
        if left == right:
            continue
        if f.has_top_level_operator(first, i - 1, precedence):
            left = f"({left})"
        new = f"{right} {tok.text} {left}"
        change = f"{_squeeze(f.text_of(first, last))} to {_squeeze(new)}"
        yield f.mutant("operand", i, change, [(toks[first].start, toks[last].end, new)])


def _indexes(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for i, tok in enumerate(toks):
        if tok.text != "[" or tok.kind != PUNCT or i in f.excluded:
            continue
        close = f.partner[i]
        if close == i + 1 or not f.is_operand_end(i - 1):
            continue
        if toks[i - 1].kind == IDENT and f.is_declarator(i - 1):
            continue
        inner = f.text_of(i + 1, close - 1)
        simple = close == i + 2 or not f.has_top_level_operator(i + 1, close - 1, 11)
        base = inner if simple else f"({inner})"
        for sign in ("+", "-"):
            new = f"{base} {sign} 1"
            yield f.mutant(
                "index", i, f"[{_squeeze(inner)}] to [{_squeeze(new)}]", [(toks[i + 1].start, toks[close - 1].end, new)]
            )


def _call_arguments(f: _File, open_index: int) -> List[Tuple[int, int]]:
    """[(first, last)] token ranges of the arguments between the parentheses."""
    close = f.partner[open_index]
    args, first, i = [], open_index + 1, open_index + 1
    while i < close:
        tok = f.tokens[i]
        if tok.kind == PUNCT and tok.text in "([{":
            i = f.partner[i] + 1
            continue
        if tok.text == ",":
            args.append((first, i - 1))
            first = i + 1
        i += 1
    if first < close:
        args.append((first, close - 1))
    return args


def _declares(f: _File, first: int, last: int) -> bool:
    """The argument reads as a parameter declaration: it begins with a type word or has two names
    in a row."""
    toks = f.tokens
    if toks[first].kind == IDENT and toks[first].text in TYPE_KEYWORDS:
        return True
    return any(
        toks[k].kind == IDENT and toks[k + 1].kind == IDENT and toks[k].text not in KEYWORDS for k in range(first, last)
    )


def _arguments(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for i, tok in enumerate(toks):
        if tok.text != "(" or tok.kind != PUNCT or i == 0 or i in f.excluded:
            continue
        prev = toks[i - 1]
        if prev.kind == IDENT:
            if prev.text in KEYWORDS or f.is_declarator(i - 1):
                continue
        elif prev.text not in (")", "]"):
            continue
        elif prev.text == ")" and toks[f.partner[i - 1] + 1].text == "*":
            continue  # the parameters of a function pointer's declarator (*name)(...)
        close = f.partner[i]
        # A definition's parameters, not a call's arguments.
        if close + 1 < len(toks) and toks[close + 1].text in ("{", ":", "const", "noexcept", "override"):
            continue
        args = _call_arguments(f, i)
        if any(_declares(f, first, last) for first, last in args):
            continue  # a declaration's parameters
        for a in range(len(args) - 1):
            (f1, l1), (f2, l2) = args[a], args[a + 1]
            first, second = f.text_of(f1, l1), f.text_of(f2, l2)
            if first == second:
                continue
            between = f.text[toks[l1].end : toks[f2].start]
            new = second + between + first
            change = (
                f"arguments {_squeeze(first, 30)} and {_squeeze(second, 30)} of {_squeeze(prev.text, 30)}(...) swapped"
            )
            yield f.mutant("argument", f1, change, [(toks[f1].start, toks[l2].end, new)])
