"""Every mutant of a file: the operators of sites.py and the habits of habits.py, in file order."""

from typing import Callable, Iterable, Iterator, List, Optional, Set

import habits
import sites
from cxx_tokens import IDENT, tokenize
from sites import Mutant, _File

OPERATORS: List[Callable[[_File], Iterator[Mutant]]] = [
    sites._comparisons,
    sites._constants,
    sites._define_constants,
    sites._cases,
    sites._stores,
    sites._operands,
    sites._indexes,
    sites._arguments,
    habits.removed,
    habits.swapped,
    habits.bounds,
    habits.negated,
]


def names_in(texts: Iterable[str]) -> Set[str]:
    """The identifiers of C++ texts: the names a similar name may be turned into."""
    found: Set[str] = set()
    for text in texts:
        found.update(t.text for t in tokenize(text) if t.kind == IDENT)
    return found


def mutants_of(path: str, text: str, names: Optional[Set[str]] = None) -> List[Mutant]:
    """Every mutant of one file, in file order; no two give the same text. A name is turned only
    into one of `names` (by default the file's own)."""
    f = _File(path, text)
    found: List[Mutant] = []
    for operator in OPERATORS:
        found.extend(operator(f))
    found.extend(habits.names(f, names if names is not None else names_in([text])))
    found.sort(key=lambda m: (m.edits[0][0], m.kind))
    seen, unique = {text}, []
    for mutant in found:
        mutated = mutant.apply(text)
        if mutated in seen:
            continue
        seen.add(mutated)
        unique.append(mutant)
    return unique
