from collections.abc import Iterable, Iterator, Mapping
from fractions import Fraction
from numbers import Rational
from typing import Any, Literal, NamedTuple, SupportsIndex, overload

from . import display as display
from . import plot as plot
from .display import BestApproximations, EuclidSteps, Solutions, SqrtSteps

_Int = SupportsIndex

_RationalInput = Rational | SupportsIndex | tuple[SupportsIndex, SupportsIndex]
_RealInput = str | _RationalInput
_Kind = Literal["regular", "nearest", "backward"]

KINDS: tuple[str, ...]

__all__ = [
    "CertificationError",
    "Expansion",
    "KINDS",
    "Periodic",
    "QuadraticIrrational",
    "Regulator",
    "approx",
    "best_approximations",
    "convergents",
    "expansion",
    "pell",
    "rational",
    "real",
    "regulator",
    "roots",
    "sqrt",
    "steps",
    "Survey",
    "survey",
    "survey_on",
    "value",
]

class CertificationError(ArithmeticError):
    terms: list[int]
    def __init__(self, message: str, terms: list[int]) -> None: ...

class Periodic:
    preperiod: tuple[int, ...]
    period: tuple[int, ...]
    kind: _Kind
    def __init__(
        self, preperiod: Iterable[int], period: Iterable[int] = ..., kind: _Kind = "regular"
    ) -> None: ...
    def __iter__(self) -> Iterator[int]: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def _repr_latex_(self) -> str: ...

class QuadraticIrrational:
    p: int
    b: int
    d: int
    q: int
    def __init__(self, p: int, b: int, d: int, q: int) -> None: ...
    def __float__(self) -> float: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...
    def _repr_latex_(self) -> str: ...

class Expansion:
    @property
    def finite(self) -> bool: ...
    def __iter__(self) -> Iterator[int]: ...
    @overload
    def __getitem__(self, key: SupportsIndex) -> int: ...
    @overload
    def __getitem__(self, key: slice) -> list[int] | Expansion: ...
    def __len__(self) -> int: ...
    def __bool__(self) -> bool: ...
    def _repr_latex_(self) -> str: ...

def sqrt(n: _Int, *, kind: _Kind = "regular") -> Periodic: ...
def pell(
    n: _Int, k: _Int = 1, *, negative: bool = False, solutions: _Int = 1
) -> Solutions: ...
class Regulator(NamedTuple):
    x_digits: int
    y_digits: int
    regulator: float

def regulator(n: _Int) -> Regulator: ...
@overload
def steps(x: _Int) -> SqrtSteps: ...
@overload
def steps(
    x: Rational | tuple[SupportsIndex, SupportsIndex], *, truncate: bool = False
) -> EuclidSteps: ...
def rational(
    q: _RationalInput, *, truncate: bool = False, kind: _Kind = "regular"
) -> list[int]: ...
def real(expr: _RealInput, terms: _Int = 10, *, kind: _Kind = "regular") -> list[int]: ...
def expansion(expr: _RealInput) -> Expansion: ...
def convergents(
    terms: Iterable[SupportsIndex], *, kind: _Kind = "regular"
) -> Iterator[Fraction]: ...
def approx(x: _RealInput, max_denominator: _Int = 1000000) -> Fraction: ...
def best_approximations(x: _RealInput, max_denominator: _Int) -> BestApproximations: ...
def roots(
    poly: str, terms: _Int | None = None, *, kind: _Kind = "regular"
) -> list[list[int] | Periodic]: ...
def value(
    terms: str
    | Periodic
    | Iterable[SupportsIndex]
    | tuple[Iterable[SupportsIndex], Iterable[SupportsIndex]],
    *,
    kind: _Kind | None = None,
) -> Fraction | QuadraticIrrational: ...

class Survey:
    ranges: tuple[tuple[int, int], ...]
    radicands: int
    period_sum: int
    odd_periods: int
    eligible: int
    eligible_odd: int
    histogram: Mapping[int, int]
    period_records: tuple[tuple[int, int], ...]
    regulator_records: tuple[tuple[int, float], ...]
    @classmethod
    def from_json(cls, text: str | bytes) -> Survey: ...
    def to_json(self) -> str: ...
    def __add__(self, other: Survey) -> Survey: ...
    def __radd__(self, other: int) -> Survey: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def survey(a: _Int, b: _Int, threads: _Int | None = None) -> Survey: ...
def survey_on(
    client: Any, a: _Int, b: _Int, *, blocks: _Int | None = None, threads: _Int | None = None
) -> Survey: ...
