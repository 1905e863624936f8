"""The faults people make, beyond a single operator or number: a call or statement left out, two
neighbouring statements in the wrong order, a loop that runs once too often or too seldom, a
condition the wrong way round, and one of two similar names written for the other.

- call, statement: an expression statement that stores nothing (a call, an increment) dropped;
  a `break;`, `continue;` or `return;` dropped;
- swap: two neighbouring expression statements of a block exchanged;
- bound: the bound of a loop's condition (`i < n`) turned into `n + 1` and `n - 1`;
- negation: the whole condition of an if, while or for turned into its negation;
- name: an identifier turned into a similar one the module's sources also use, where they differ
  by one of a known pair of words or letters (old and new weather, clouds and stars, x and z).
"""

import re
from typing import Dict, Iterator, List, Optional, Set, Tuple

from cxx_tokens import IDENT, NUMBER, PUNCT, STRING
from sites import (
    ASSIGNMENTS,
    KEYWORDS,
    TYPE_KEYWORDS,
    VALUE_KEYWORDS,
    Mutant,
    _File,
    _squeeze,
    _statement_start,
    _statement_tokens,
)

# Words that a programmer mixes up because they come in pairs; every word is mutated into each
# of its partners.
SIMILAR_WORDS: Tuple[Tuple[str, ...], ...] = (
    ("old", "new"),
    ("clouds", "stars"),
    ("cloud", "star"),
    ("x", "y", "z"),
    ("xy", "z"),
    ("red", "green", "blue"),
    ("top", "bottom"),
    ("day", "night"),
    ("min", "max"),
    ("first", "last"),
    ("in", "out"),
    ("above", "below"),
    ("ambient", "directional"),
    ("width", "height"),
    ("left", "right"),
    ("near", "far"),
    ("inner", "outer"),
    ("previous", "next"),
    ("src", "dst"),
    ("sunrise", "sunset"),
)
_PARTNERS: Dict[str, List[str]] = {}
for _group in SIMILAR_WORDS:
    for _word in _group:
        _PARTNERS.setdefault(_word, []).extend(w for w in _group if w != _word)

# The words of a name: runs of capitals, capitalised or lower-case words, digits; `_` separates.
_WORD_RE = re.compile(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+")
_CONTROL = {"break", "continue", "return"}
_COMPARISONS = {"<", "<=", ">", ">=", "!="}


def _cased_like(word: str, like: str) -> str:
    if like.isupper() and (len(like) > 1 or len(word) == 1):
        return word.upper()
    if like[0].isupper():
        return word[0].upper() + word[1:]
    return word


def similar_names(name: str) -> List[str]:
    """The names that differ from `name` by one word of a pair, in the word's own case."""
    out = []
    for m in _WORD_RE.finditer(name):
        word = m.group()
        for partner in _PARTNERS.get(word.lower(), []):
            out.append(name[: m.start()] + _cased_like(partner, word) + name[m.end() :])
    return out


def _statement_end(f: _File, start: int) -> Optional[int]:
    """The index of the `;` that ends the simple statement at `start`, or None when a brace comes
    first (a block, a lambda, a braced initialiser)."""
    tokens = _statement_tokens(f, start)
    return tokens[-1] if tokens else None


def _expression_statement(f: _File, start: int) -> Optional[Tuple[str, int]]:
    """("store" or "call", end) for an expression statement, None for anything else (a
    declaration, a keyword's statement)."""
    toks = f.tokens
    first = toks[start]
    if first.kind == IDENT and first.text in KEYWORDS and first.text not in VALUE_KEYWORDS:
        return None
    if first.kind not in (IDENT, PUNCT) or (first.kind == PUNCT and first.text not in ("*", "++", "--")):
        return None
    end = _statement_end(f, start)
    if end is None or end == start:
        return None
    i, stores, acts = start, False, False
    while i < end:
        tok = toks[i]
        if tok.kind == PUNCT and tok.text in "([":
            if tok.text == "(" and i > start and toks[i - 1].kind == IDENT:
                if f.is_declarator(i - 1):
                    return None  # T name(...): a declaration
                acts = True
            i = f.partner[i] + 1
            continue
        if tok.kind == PUNCT and tok.text in ASSIGNMENTS:
            if i > start and toks[i - 1].kind == IDENT and f.is_declarator(i - 1):
                return None
            stores = True
        if tok.kind == PUNCT and tok.text in ("++", "--"):
            acts = True
        if tok.kind == IDENT and i > start and toks[i - 1].kind == IDENT and toks[i - 1].text not in KEYWORDS:
            return None  # two names in a row: a declaration
        i += 1
    if stores:
        return "store", end
    if acts:
        return "call", end
    return None


def _simple_start(f: _File, i: int) -> bool:
    """The statement at i stands in a block by itself, not as the body of an if, loop or label."""
    return _statement_start(f, i) and f.tokens[i - 1].text in (";", "{", "}")


def removed(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for i in range(1, len(toks)):
        if not _statement_start(f, i):
            continue
        tok = toks[i]
        if tok.kind == IDENT and tok.text in _CONTROL:
            if i + 1 < len(toks) and toks[i + 1].text == ";":
                yield f.mutant("statement", i, f"statement dropped: {tok.text};", [(tok.start, toks[i + 1].end, "{}")])
            continue
        found = _expression_statement(f, i)
        if found is None or found[0] != "call":
            continue
        end = found[1]
        yield f.mutant("call", i, f"call dropped: {_squeeze(f.text_of(i, end))}", [(tok.start, toks[end].end, "{}")])


def _stored(f: _File, first: int, end: int) -> List[List[str]]:
    """What an expression statement stores (an assignment's left side, what it increments), each
    as its token texts."""
    toks = f.tokens
    out = []
    i = first
    while i < end:
        tok = toks[i]
        if tok.kind == PUNCT and tok.text in "([":
            i = f.partner[i] + 1
            continue
        if tok.kind == PUNCT and tok.text in ASSIGNMENTS:
            out.append([t.text for t in toks[first:i]])
        i += 1
    if toks[first].text in ("++", "--"):
        out.append([t.text for t in toks[first + 1 : end]])
    elif toks[end - 1].text in ("++", "--"):
        out.append([t.text for t in toks[first : end - 1]])
    return [[t for t in stored if t != "*"] for stored in out if stored]


def _depends(f: _File, a: Tuple[int, int, str], b: Tuple[int, int, str]) -> bool:
    """The order of two statements can matter: both call something, or one stores what the other
    names (the whole of it, or the variable it is a part of)."""
    if a[2] == "call" and b[2] == "call":
        return True
    for (first, end, _), (other_first, other_end, _) in ((a, b), (b, a)):
        other = [t.text for t in f.tokens[other_first:other_end]]
        for stored in _stored(f, first, end):
            n = len(stored)
            if any(other[k : k + n] == stored for k in range(len(other) - n + 1)):
                return True
            base = stored[0]
            for k, text in enumerate(other):
                after = other[k + 1] if k + 1 < len(other) else ""
                if text == base and after not in (".", "->", "["):
                    return True
    return False


def _calls(f: _File, first: int, end: int) -> bool:
    return any(
        f.tokens[k].text == "(" and f.tokens[k - 1].kind == IDENT and f.tokens[k - 1].text not in KEYWORDS
        for k in range(first + 1, end)
    )


def swapped(f: _File) -> Iterator[Mutant]:
    """Neighbouring statements exchanged where their order can matter (independent ones give the
    same program either way)."""
    toks = f.tokens
    for i in range(1, len(toks)):
        if not _simple_start(f, i):
            continue
        first = _expression_statement(f, i)
        if first is None:
            continue
        j = first[1] + 1
        if j >= len(toks) or f.enclosing[j] != f.enclosing[i] or not _simple_start(f, j):
            continue
        second = _expression_statement(f, j)
        if second is None:
            continue
        a, b = f.text_of(i, first[1]), f.text_of(j, second[1])
        one = (i, first[1], "call" if _calls(f, i, first[1]) else "store")
        two = (j, second[1], "call" if _calls(f, j, second[1]) else "store")
        if a == b or not _depends(f, one, two):
            continue
        between = f.text[toks[first[1]].end : toks[j].start]
        yield f.mutant(
            "swap",
            i,
            f"swapped: {_squeeze(a, 34)} and {_squeeze(b, 34)}",
            [(toks[i].start, toks[second[1]].end, b + between + a)],
        )


def _conditions(f: _File) -> Iterator[Tuple[int, int, int]]:
    """(keyword index, first, last) token range of each if, while and for condition."""
    toks = f.tokens
    for i, tok in enumerate(toks):
        if tok.kind != IDENT or tok.text not in ("if", "while", "for") or i in f.excluded:
            continue
        if i + 1 >= len(toks) or toks[i + 1].text != "(":
            continue
        open_, close = i + 1, f.partner[i + 1]
        if tok.text != "for":
            if close > open_ + 1 and not _has_top_level(f, open_ + 1, close - 1, ";"):
                yield i, open_ + 1, close - 1
            continue
        semis = [k for k in range(open_ + 1, close) if toks[k].text == ";" and f.enclosing[k] == open_]
        if len(semis) == 2 and semis[1] > semis[0] + 1:
            yield i, semis[0] + 1, semis[1] - 1


def _has_top_level(f: _File, first: int, last: int, text: str) -> bool:
    i = first
    while i <= last:
        if f.tokens[i].kind == PUNCT and f.tokens[i].text in "([":
            i = f.partner[i] + 1
            continue
        if f.tokens[i].text == text:
            return True
        i += 1
    return False


def negated(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for keyword, first, last in _conditions(f):
        if toks[first].kind == IDENT and toks[first].text in KEYWORDS - VALUE_KEYWORDS:
            continue  # a declaration in the condition, or if constexpr
        condition = f.text_of(first, last)
        yield f.mutant(
            "negation",
            first,
            f"{toks[keyword].text} ({_squeeze(condition, 50)}) negated",
            [(toks[first].start, toks[last].end, f"!({condition})")],
        )


def _top_level_parts(f: _File, first: int, last: int) -> List[Tuple[int, int]]:
    """The operands of a condition's top-level && and || chain."""
    parts, start, i = [], first, first
    while i <= last:
        tok = f.tokens[i]
        if tok.kind == PUNCT and tok.text in "([":
            i = f.partner[i] + 1
            continue
        if tok.kind == PUNCT and tok.text in ("&&", "||"):
            parts.append((start, i - 1))
            start = i + 1
        i += 1
    parts.append((start, last))
    return parts


def bounds(f: _File) -> Iterator[Mutant]:
    toks = f.tokens
    for keyword, first, last in _conditions(f):
        if toks[keyword].text == "if":
            continue
        for p_first, p_last in _top_level_parts(f, first, last):
            i, comparison = p_first, None
            while i <= p_last:
                tok = toks[i]
                if tok.kind == PUNCT and tok.text in "([":
                    i = f.partner[i] + 1
                    continue
                if tok.kind == PUNCT and tok.text in ("?", "&&", "||"):
                    comparison = None
                    break
                if tok.kind == PUNCT and tok.text in _COMPARISONS and i > p_first:
                    comparison = i if comparison is None else -1
                i += 1
            if comparison is None or comparison < 0 or comparison == p_last:
                continue
            bound_first, bound_last = comparison + 1, p_last
            bound = f.text_of(bound_first, bound_last)
            if bound_first == bound_last and toks[bound_first].kind in (NUMBER, STRING):
                continue  # a number's neighbours are the constant kind's; a character is no bound
            simple = bound_first == bound_last or not f.has_top_level_operator(bound_first, bound_last, 12)
            base = bound if simple else f"({bound})"
            for sign in ("+", "-"):
                new = f"{base} {sign} 1"
                yield f.mutant(
                    "bound",
                    bound_first,
                    f"loop bound {_squeeze(bound, 40)} to {_squeeze(new, 44)}",
                    [(toks[bound_first].start, toks[bound_last].end, new)],
                )


def _declares_a_list(f: _File, i: int) -> bool:
    """The name at i follows a comma of a declaration's list of names (`float x, y, z;`)."""
    toks = f.tokens
    if toks[i - 1].text != "," or (f.enclosing[i] >= 0 and toks[f.enclosing[i]].text != "{"):
        return False
    k = i - 1
    while k > 0 and toks[k - 1].text not in (";", "{", "}"):
        k = f.partner[k - 1] if toks[k - 1].text in ")]" else k - 1
    first = k
    while k < i and toks[k].kind == IDENT and (toks[k].text not in KEYWORDS or toks[k].text in TYPE_KEYWORDS):
        k += 1
    return k > first + 1 and k <= i


def names(f: _File, known: Set[str]) -> Iterator[Mutant]:
    toks = f.tokens
    for i, tok in enumerate(toks):
        if tok.kind != IDENT or tok.text in KEYWORDS or i in f.excluded:
            continue
        if f.is_declarator(i) or (i + 1 < len(toks) and toks[i + 1].text == "::") or _declares_a_list(f, i):
            continue
        for other in similar_names(tok.text):
            if other in known and other != tok.text:
                yield f.mutant("name", i, f"{tok.text} to {other}", [(tok.start, tok.end, other)])
