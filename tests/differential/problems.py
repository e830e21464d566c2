"""Random small verification problems for the differential test of `verify`:
a tiny ReLU network, a specification in the surface language, and for each
property an independent answer decided by Z3 over exact rationals.

Every expression node has three readings: src() its surface text, smt(env)
its SMT-LIB term (env maps names to terms, index variables to ints) and
ev(env) its exact value (names to Fractions and lists). A property is a
boolean combination of blocks; a block is one quantifier over network
inputs and user variables, `forall xs . pre => body` or `exists xs . pre
and body`, whose query is decided by one Z3 call.
"""
import random
from fractions import Fraction as F

import smt

# ---------------------------------------------------------------- numbers

def q_src(q):
    """Surface text of a rational: a decimal when it has one, else a quotient."""
    q = F(q)
    neg = q < 0
    a = -q if neg else q
    if a.denominator == 1:
        t = str(a.numerator)
    else:
        dd = a.denominator
        while dd % 2 == 0:
            dd //= 2
        while dd % 5 == 0:
            dd //= 5
        if dd == 1:
            k = 0
            while (a * 10 ** k).denominator != 1:
                k += 1
            n = (a * 10 ** k).numerator
            s = str(n).rjust(k + 1, "0")
            t = s[:-k] + "." + s[-k:]
        else:
            t = "(%d / %d)" % (a.numerator, a.denominator)
    return "(- %s)" % t if neg else t


def q_smt(q):
    """SMT-LIB text of a rational."""
    q = F(q)
    n, d = q.numerator, q.denominator
    t = str(abs(n)) + ".0" if d == 1 else "(/ %d.0 %d.0)" % (abs(n), d)
    return "(- %s)" % t if n < 0 else t


def relu(v):
    return v if v > 0 else F(0)

# ---------------------------------------------------------------- network

class Net:
    """x -> W2 relu(W1 x + b1) + b2 (relu of that too when relu_out), weights
    multiples of 1/4 in [-1, 1]; the input is a vector or, with `shape`, a
    matrix read row by row."""
    def __init__(self, rng, nin, nout, hidden, wden=4):
        self.nin, self.nout, self.h = nin, nout, hidden
        def w():
            return F(rng.randint(-4, 4), wden)
        self.W1 = [[w() for _ in range(hidden)] for _ in range(nin)]
        self.b1 = [w() for _ in range(hidden)]
        self.W2 = [[w() for _ in range(nout)] for _ in range(hidden)]
        self.b2 = [w() for _ in range(nout)]
        self.relu_out = rng.random() < 0.3
        self.shape = None

    def description(self):
        """The network as a torvane-onnx-gen description."""
        def vals(m):
            return " ".join(str(float(v)) for v in m)
        if self.shape:
            lines = ["input 1 %d %d" % self.shape, "flatten"]
        else:
            lines = ["input %d" % self.nin]
        lines += [
                 "dense %d %d %s : %s" % (self.nin, self.h, vals(sum(self.W1, [])), vals(self.b1)),
                 "relu",
                 "dense %d %d %s : %s" % (self.h, self.nout, vals(sum(self.W2, [])), vals(self.b2))]
        if self.relu_out:
            lines.append("relu")
        return "\n".join(lines) + "\n"

    def ev(self, xs):
        xs = flat(xs)
        hid = [relu(sum((self.W1[i][k] * xs[i] for i in range(self.nin)), F(0)) + self.b1[k]) for k in range(self.h)]
        out = [sum((self.W2[k][j] * hid[k] for k in range(self.h)), F(0)) + self.b2[j] for j in range(self.nout)]
        return [relu(o) for o in out] if self.relu_out else out

    def smt(self, xs):
        xs = flat(xs)
        def lin(terms, b):
            ts = ["(* %s %s)" % (q_smt(c), t) for c, t in terms if c != 0]
            ts.append(q_smt(b))
            return "(+ %s)" % " ".join(ts) if len(ts) > 1 else ts[0]
        def r(t):
            return "(ite (> %s 0.0) %s 0.0)" % (t, t)
        hid = [r(lin([(self.W1[i][k], xs[i]) for i in range(self.nin)], self.b1[k])) for k in range(self.h)]
        out = [lin([(self.W2[k][j], hid[k]) for k in range(self.h)], self.b2[j]) for j in range(self.nout)]
        return [r(o) for o in out] if self.relu_out else out

# ---------------------------------------------------------------- expressions

class Const:
    def __init__(self, q, typed=False): self.q, self.typed = F(q), typed
    def src(self): return "(%s : Rat)" % q_src(self.q) if self.typed else q_src(self.q)
    def smt(self, env): return q_smt(self.q)
    def ev(self, env): return self.q

class Var:
    def __init__(self, n): self.n = n
    def src(self): return self.n
    def smt(self, env): return env[self.n]
    def ev(self, env): return env[self.n]

class Idx:
    """An index: a literal or an index variable."""
    def __init__(self, v): self.v = v
    def src(self): return str(self.v)
    def get(self, env): return self.v if isinstance(self.v, int) else env[self.v]

class At:
    def __init__(self, vec, i): self.vec, self.i = vec, i
    def src(self): return "%s ! %s" % (self.vec.src_atom(), self.i.src())
    def src_atom(self): return "(%s)" % self.src()
    def smt(self, env): return self.vec.smt(env)[self.i.get(env)]
    def ev(self, env): return self.vec.ev(env)[self.i.get(env)]

class VVar:
    def __init__(self, n): self.n = n
    def src_atom(self): return self.n
    def src(self): return self.n
    def smt(self, env): return env[self.n]
    def ev(self, env): return env[self.n]

class VLit:
    def __init__(self, es): self.es = es
    def src_atom(self): return "[" + ", ".join(e.src() for e in self.es) + "]"
    def src(self): return self.src_atom()
    def smt(self, env): return [e.smt(env) for e in self.es]
    def ev(self, env): return [e.ev(env) for e in self.es]

class NetApp:
    def __init__(self, net, arg): self.net, self.arg = net, arg
    def src_atom(self): return "(f %s)" % self.arg.src_atom()
    def src(self): return "f %s" % self.arg.src_atom()
    def smt(self, env): return self.net.smt(self.arg.smt(env))
    def ev(self, env): return self.net.ev(self.arg.ev(env))

class Bin:
    def __init__(self, op, a, b): self.op, self.a, self.b = op, a, b
    def src(self): return "(%s %s %s)" % (self.a.src(), self.op, self.b.src())
    def smt(self, env):
        return "(%s %s %s)" % (self.op, self.a.smt(env), self.b.smt(env))
    def ev(self, env):
        a, b = self.a.ev(env), self.b.ev(env)
        if self.op == "+": return a + b
        if self.op == "-": return a - b
        if self.op == "*": return a * b
        return a / b

class Neg:
    def __init__(self, a): self.a = a
    def src(self): return "(- %s)" % self.a.src()
    def smt(self, env): return "(- %s)" % self.a.smt(env)
    def ev(self, env): return -self.a.ev(env)

class MinMax:
    def __init__(self, op, a, b): self.op, self.a, self.b = op, a, b
    def src(self): return "(%s %s %s)" % (self.op, paren(self.a.src()), paren(self.b.src()))
    def smt(self, env):
        a, b = self.a.smt(env), self.b.smt(env)
        return "(ite (%s %s %s) %s %s)" % ("<=" if self.op == "min" else ">=", a, b, a, b)
    def ev(self, env):
        a, b = self.a.ev(env), self.b.ev(env)
        return min(a, b) if self.op == "min" else max(a, b)

class Typed:
    """(e : Rat): literals compared with literals alone would be read as
    natural numbers, where `-` fails."""
    def __init__(self, e): self.e = e
    def src(self): return "(%s : Rat)" % self.e.src()
    def smt(self, env): return self.e.smt(env)
    def ev(self, env): return self.e.ev(env)

def closed(e):
    """Whether e has no variables."""
    try:
        e.ev({}); return True
    except Exception:
        return False

def paren(s):
    return "(" + s + ")" if " " in s else s

class IfR:
    def __init__(self, c, a, b): self.c, self.a, self.b = c, a, b
    def src(self): return "(if %s then %s else %s)" % (self.c.src(), self.a.src(), self.b.src())
    def smt(self, env):
        fresh = env.get("__fresh")
        if fresh is not None:
            # The branch is a fresh choice. Relaxed, a condition may hold both
            # ways at its boundary: any branch. Tightened, the branch taken
            # needs its condition with the margin.
            b = "b%d" % len(fresh)
            fresh.append("(declare-const %s Bool)" % b)
            if not env.get("__relaxed"):
                tight = dict(env, __t=(env["__t"][0], 1))
                fresh.append("(assert (=> %s %s))" % (b, self.c.smt(tight)))
                fresh.append("(assert (=> (not %s) (not %s)))" % (b, self.c.smt(flip(tight, -1))))
            return "(ite %s %s %s)" % (b, self.a.smt(env), self.b.smt(env))
        return "(ite %s %s %s)" % (self.c.smt(env), self.a.smt(env), self.b.smt(env))
    def ev(self, env): return self.a.ev(env) if self.c.ev(env) else self.b.ev(env)

class Let:
    """let n = e in body (e Rat or a vector; body Rat or Bool)."""
    def __init__(self, n, e, body): self.n, self.e, self.body = n, e, body
    def src(self): return "(let %s = %s in %s)" % (self.n, self.e.src(), self.body.src())
    def smt(self, env):
        e2 = dict(env); e2[self.n] = self.e.smt(env); return self.body.smt(e2)
    def ev(self, env):
        e2 = dict(env); e2[self.n] = self.e.ev(env); return self.body.ev(e2)

class ForallIn:
    """forall (or exists) e in xs . body, xs a vector variable or a network's output."""
    def __init__(self, n, xs, body, kind="forall"): self.n, self.xs, self.body, self.kind = n, xs, body, kind
    def src(self): return "(%s %s in %s . %s)" % (self.kind, self.n, self.xs.src_atom(), self.body.src())
    def smt(self, env):
        parts = []
        for t in self.xs.smt(env):
            e2 = dict(env); e2[self.n] = t; parts.append(self.body.smt(e2))
        return "(%s %s)" % ("and" if self.kind == "forall" else "or", " ".join(parts))
    def ev(self, env):
        vals = []
        for v in self.xs.ev(env):
            e2 = dict(env); e2[self.n] = v; vals.append(self.body.ev(e2))
        return all(vals) if self.kind == "forall" else any(vals)

# A query states strict comparisons non-strictly. To tell which answers a
# verifier can establish, a block's query is also decided relaxed (strict
# comparisons non-strict) and tightened (strict comparisons by a margin):
# env["__t"] = (delta, polarity) with delta 0 to relax, and the polarity of
# the comparison in the query (+1 as written, -1 negated, 0 both ways: left
# as it is).

def flip(env, k):
    """env with the polarity multiplied by k."""
    t = env.get("__t")
    if t is None: return env
    e2 = dict(env); e2["__t"] = (t[0], t[1] * k); return e2

def rel_smt(op, a, b, env):
    """a op b, tightened by delta (or relaxed) where it is strict in the query."""
    t = env.get("__t")
    if t is None or t[1] == 0:
        if op == "!=": return "(not (= %s %s))" % (a, b)
        return "(%s %s %s)" % (SMTOP[op], a, b)
    d, p = q_smt(t[0]), t[1]
    if p == 1:
        if op == "<": return "(<= (+ %s %s) %s)" % (a, d, b)
        if op == ">": return "(>= %s (+ %s %s))" % (a, b, d)
        if op == "!=": return "(or (<= (+ %s %s) %s) (>= %s (+ %s %s)))" % (a, d, b, a, b, d)
        return "(%s %s %s)" % (SMTOP[op], a, b)
    if op == "<=": return "(< %s (+ %s %s))" % (a, b, d)
    if op == ">=": return "(> (+ %s %s) %s)" % (a, d, b)
    if op == "==": return "(and (< %s (+ %s %s)) (< %s (+ %s %s)))" % (a, b, d, b, a, d)
    if op == "!=": return "(not (= %s %s))" % (a, b)
    return "(%s %s %s)" % (SMTOP[op], a, b)

SMTOP = {"<=": "<=", "<": "<", ">=": ">=", ">": ">", "==": "="}
PYOP = {"<=": lambda a, b: a <= b, "<": lambda a, b: a < b, ">=": lambda a, b: a >= b,
        ">": lambda a, b: a > b, "==": lambda a, b: a == b, "!=": lambda a, b: a != b}

class Cmp:
    def __init__(self, op, a, b):
        if closed(a) and closed(b) and not isinstance(b, Typed): b = Typed(b)
        self.op, self.a, self.b = op, a, b
    def src(self): return "(%s %s %s)" % (self.a.src(), self.op, self.b.src())
    def smt(self, env):
        a, b = self.a.smt(flip(env, 0)), self.b.smt(flip(env, 0))
        return rel_smt(self.op, a, b, env)
    def ev(self, env): return PYOP[self.op](self.a.ev(env), self.b.ev(env))

class Chain:
    def __init__(self, a, o1, b, o2, c):
        # literals alone would be read as natural numbers, where `-` fails
        if closed(a) and closed(b) and closed(c): b = Typed(b)
        self.a, self.o1, self.b, self.o2, self.c = a, o1, b, o2, c
    def src(self): return "(%s %s %s %s %s)" % (self.a.src(), self.o1, self.b.src(), self.o2, self.c.src())
    def smt(self, env):
        e0 = flip(env, 0)
        # the middle term stands in both comparisons, each lifted on its own
        a, b, b2, c = self.a.smt(e0), self.b.smt(e0), self.b.smt(e0), self.c.smt(e0)
        return "(and %s %s)" % (rel_smt(self.o1, a, b, env), rel_smt(self.o2, b2, c, env))
    def ev(self, env):
        b = self.b.ev(env)
        return PYOP[self.o1](self.a.ev(env), b) and PYOP[self.o2](b, self.c.ev(env))

class BOp:
    def __init__(self, op, a, b): self.op, self.a, self.b = op, a, b
    def src(self): return "(%s %s %s)" % (self.a.src(), self.op, self.b.src())
    def smt(self, env): return "(%s %s %s)" % ({"and": "and", "or": "or", "=>": "=>"}[self.op], self.a.smt(flip(env, -1) if self.op == "=>" else env), self.b.smt(env))
    def ev(self, env):
        a = self.a.ev(env)
        if self.op == "and": return a and self.b.ev(env)
        if self.op == "or": return a or self.b.ev(env)
        return (not a) or self.b.ev(env)

class Not:
    def __init__(self, a): self.a = a
    def src(self): return "(not %s)" % self.a.src()
    def smt(self, env): return "(not %s)" % self.a.smt(flip(env, -1))
    def ev(self, env): return not self.a.ev(env)

class IfB:
    def __init__(self, c, a, b): self.c, self.a, self.b = c, a, b
    def src(self): return "(if %s then %s else %s)" % (self.c.src(), self.a.src(), self.b.src())
    def smt(self, env):
        t = env.get("__t")
        if t is None or t[1] == 0:
            return "(ite %s %s %s)" % (self.c.smt(flip(env, 0)), self.a.smt(env), self.b.smt(env))
        # lifted as (c and a) or (not c and b): the condition stands in the
        # query both ways, each relaxed or tightened on its own
        return "(or (and %s %s) (and (not %s) %s))" % (self.c.smt(env), self.a.smt(env), self.c.smt(flip(env, -1)),
                                                       self.b.smt(env))
    def ev(self, env): return self.a.ev(env) if self.c.ev(env) else self.b.ev(env)

class FinQ:
    """forall/exists (i : Index n) . body, over a quantifier-free body."""
    def __init__(self, kind, i, n, body): self.kind, self.i, self.n, self.body = kind, i, n, body
    def src(self): return "(%s (%s : Index %d) . %s)" % (self.kind, self.i, self.n, self.body.src())
    def _envs(self, env):
        for k in range(self.n):
            e2 = dict(env); e2[self.i] = k; yield e2
    def smt(self, env):
        parts = [self.body.smt(e) for e in self._envs(env)]
        return "(%s %s)" % ("and" if self.kind == "forall" else "or", " ".join(parts)) if parts else \
            ("true" if self.kind == "forall" else "false")
    def ev(self, env):
        vals = (self.body.ev(e) for e in self._envs(env))
        return all(vals) if self.kind == "forall" else any(vals)

class VecEq:
    """a == b over vectors."""
    def __init__(self, a, b): self.a, self.b = a, b
    def src(self): return "(%s == %s)" % (self.a.src(), self.b.src())
    def smt(self, env):
        e0 = flip(env, 0)
        return "(and %s)" % " ".join(rel_smt("==", x, y, env) for x, y in zip(flat(self.a.smt(e0)), flat(self.b.smt(e0))))
    def ev(self, env): return all(x == y for x, y in zip(flat(self.a.ev(env)), flat(self.b.ev(env))))

class Call:
    """A call of a declared predicate over a vector: name arg, whose body is fn(arg)."""
    def __init__(self, name, fn, arg): self.name, self.fn, self.arg = name, fn, arg
    def src(self): return "(%s %s)" % (self.name, self.arg.src_atom())
    def smt(self, env): return self.fn(self.arg).smt(env)
    def ev(self, env): return self.fn(self.arg).ev(env)

class NestedQ:
    """A quantifier of the block's own kind inside its body; its variables are
    declared with the block's (the property is prenex in them)."""
    def __init__(self, kind, binders, pre, body): self.kind, self.binders, self.pre, self.body = kind, binders, pre, body
    def matrix(self): return BOp("=>" if self.kind == "forall" else "and", self.pre, self.body)
    def src(self):
        bs = " ".join("(%s : %s)" % (n, type_src(d)) for n, d, _ in self.binders)
        return "(%s %s . %s)" % (self.kind, bs, self.matrix().src())
    def smt(self, env): return self.matrix().smt(env)
    def ev(self, env): return self.matrix().ev(env)

def declare(n, d, decls):
    """SMT constants for a variable of shape d (None: Rat; k: vector; (r, c): matrix);
    returns its value in the SMT environment."""
    if d is None:
        decls.append("(declare-const %s Real)" % n); return n
    if isinstance(d, tuple):
        rows = []
        for i in range(d[0]):
            names = ["%s_%d_%d" % (n, i, j) for j in range(d[1])]
            decls += ["(declare-const %s Real)" % v for v in names]; rows.append(names)
        return rows
    names = ["%s_%d" % (n, k) for k in range(d)]
    decls += ["(declare-const %s Real)" % v for v in names]
    return names

def flat(v):
    return [e for row in v for e in row] if v and isinstance(v[0], list) else list(v)

def type_src(d):
    if d is None: return "Rat"
    if isinstance(d, tuple): return "Tensor Rat [%d, %d]" % d
    return "Vector Rat %d" % d

# ---------------------------------------------------------------- properties

class Block:
    """forall/exists binders . pre => body  (or pre and body)."""
    def __init__(self, kind, binders, pre, body, inner=None):
        self.kind, self.binders, self.pre, self.body = kind, binders, pre, body
        self.inner = inner if inner is not None else []

    def all_binders(self): return self.binders + self.inner

    def matrix(self):
        return BOp("=>" if self.kind == "forall" else "and", self.pre, self.body)

    def src(self):
        bs = " ".join("(%s : %s)" % (n, type_src(d)) if ann else n
                      for n, d, ann in self.binders)
        return "(%s %s . %s)" % (self.kind, bs, self.matrix().src())

    def query_sat(self, env, delta=0):
        """Whether the block's query (forall: pre and not body; exists: pre and body)
        has a point, its strict comparisons tightened by delta."""
        decls = []
        senv = dict(env)
        if delta is not None:
            senv["__t"] = (F(delta), -1 if self.kind == "forall" else 1)
            senv["__fresh"] = []
            senv["__relaxed"] = delta == 0
        for n, d, _ in self.all_binders():
            senv[n] = declare(n, d, decls)
        m = self.matrix().smt(senv)
        goal = "(not %s)" % m if self.kind == "forall" else m
        out = smt.run("".join(decls) + "".join(senv.get("__fresh", [])) + "(assert %s)(check-sat)" % goal).strip()
        if out.startswith("sat"): return True
        if out.startswith("unsat"): return False
        raise RuntimeError("z3: " + out)

    def knowable(self, env):
        """The block's truth value as a verifier that states strict comparisons
        non-strictly can establish it (None: only boundary points are found)."""
        strict = self.query_sat(env, None)
        if strict:
            known = self.query_sat(env, F(1, 100))
        else:
            known = not self.query_sat(env, 0)
        if not known: return None
        return (not strict) if self.kind == "forall" else strict

    def decide(self, env):
        """Truth value of the block (index variables in env)."""
        decls = []
        senv = dict(env)
        for n, d, _ in self.all_binders():
            senv[n] = declare(n, d, decls)
        m = self.matrix().smt(senv)
        goal = "(not %s)" % m if self.kind == "forall" else m
        script = "".join(decls) + "(assert %s)(check-sat)" % goal
        out = smt.run(script).strip()
        if out.startswith("sat"): sat = True
        elif out.startswith("unsat"): sat = False
        else: raise RuntimeError("z3: " + out + "\n" + script)
        return (not sat) if self.kind == "forall" else sat

    def near_sat_point(self, env, assignment, rel=F(1, 10**12)):
        """Whether a point within rel of the assignment satisfies the query's condition."""
        decls, senv, box = [], dict(env), []
        for n, d, _ in self.all_binders():
            senv[n] = declare(n, d, decls)
            if d is None:
                pairs = [(n, assignment.get(n))]
            else:
                vals = assignment.get(n)
                pairs = list(zip(flat(senv[n]), flat(vals))) if vals is not None else []
            for v, a in pairs:
                if a is None: continue
                eps = rel * (1 + abs(a))
                box.append("(<= %s %s %s)" % (q_smt(a - eps), v, q_smt(a + eps)))
        m = self.matrix().smt(senv)
        goal = "(not %s)" % m if self.kind == "forall" else m
        out = smt.run("".join(decls) + "".join("(assert %s)" % b for b in box) + "(assert %s)(check-sat)" % goal).strip()
        return out.startswith("sat")

    def holds_at(self, env, assignment):
        """The matrix at a point: assignment name -> value."""
        e2 = dict(env); e2.update(assignment)
        return self.matrix().ev(e2)


class PBin:
    """P and/or/=> Q over properties."""
    def __init__(self, op, a, b): self.op, self.a, self.b = op, a, b
    def src(self): return "(%s %s %s)" % (self.a.src(), self.op, self.b.src())
    def decide(self, env):
        a = self.a.decide(env)
        b = self.b.decide(env)
        return {"and": a and b, "or": a or b, "=>": (not a) or b}[self.op]

class PNot:
    def __init__(self, a): self.a = a
    def src(self): return "(not %s)" % self.a.src()
    def decide(self, env): return not self.a.decide(env)

class PFin:
    """forall/exists (i : Index n) . P over properties; `start` makes it one
    element of a foreach."""
    def __init__(self, kind, i, n, body, start=0):
        self.kind, self.i, self.n, self.body, self.start = kind, i, n, body, start
    def indices(self): return range(self.start, self.start + self.n)
    def src(self): return "(%s (%s : Index %d) . %s)" % (self.kind, self.i, self.n, self.body.src())
    def decide(self, env):
        vals = []
        for k in self.indices():
            e2 = dict(env); e2[self.i] = k; vals.append(self.body.decide(e2))
        return all(vals) if self.kind == "forall" else any(vals)

# ---------------------------------------------------------------- random generation

def parse_z3_num(t):
    t = t.strip()
    if t.startswith("(- "):
        return -parse_z3_num(t[3:-1])
    if t.startswith("(/ "):
        a, b = t[3:-1].split()
        return F(a) / F(b)
    return F(t)


def z3_value(decls, asserts, term):
    """A model value of term under asserts, or None when unsat."""
    script = "".join(decls) + "".join("(assert %s)" % a for a in asserts) + "(check-sat)(get-value (%s))" % term
    out = smt.run(script).strip()
    if out.startswith("unsat"): return None
    if not out.startswith("sat"): raise RuntimeError("z3: " + out)
    body = out[3:].strip()
    # ((TERM VALUE)) : value is the last balanced expression
    body = body[1:-1].strip()  # (TERM VALUE)
    body = body[1:-1].strip()
    # strip the term: find value at the end
    depth = 0
    i = len(body) - 1
    if body[i] == ")":
        while True:
            if body[i] == ")": depth += 1
            elif body[i] == "(": depth -= 1
            if depth == 0: break
            i -= 1
        return parse_z3_num(body[i:])
    return parse_z3_num(body.split()[-1])


class Gen:
    """The generator: Gen(seed).spec() gives the specification's text and its
    properties by name; .net the network; .params the parameter values."""
    def __init__(self, seed):
        self.rng = random.Random(seed)
        r = self.rng
        nin, nout, h = r.randint(1, 3), r.randint(1, 3), r.randint(1, 4)
        shape = None
        if r.random() < 0.2:
            shape = r.choice([(2, 1), (1, 2), (2, 2)])
            nin = shape[0] * shape[1]
        self.net = Net(r, nin, nout, h)
        self.net.shape = shape
        self.in_dim = shape if shape else nin
        self.features = {}
        self.params = {}
        self.preds = {}
        self.decls = []
        self.fresh = 0

    def feat(self, k):
        self.features[k] = self.features.get(k, 0) + 1

    def name(self, p):
        self.fresh += 1
        return "%s%d" % (p, self.fresh)

    def const(self, lo=-2, hi=2, den=4):
        return F(self.rng.randint(lo * den, hi * den), den)

    # ---- rational expressions over the block's variables
    def leaf(self, ctx, net_ok=True):
        r = self.rng
        c = r.random()
        if net_ok and c < 0.45:
            return self.output(ctx)
        if c < 0.6:
            return Const(self.const())
        if c < 0.8 or not ctx["rats"]:
            n, d = r.choice(ctx["vecs"])
            if isinstance(d, tuple):
                self.feat("matrix-element")
                return At(At(VVar(n), self.index(ctx, d[0])), self.index(ctx, d[1]))
            return At(VVar(n), self.index(ctx, d))
        return Var(r.choice(ctx["rats"]))

    def index(self, ctx, d):
        cand = [i for i, n in ctx["ixs"] if n == d]
        if cand and self.rng.random() < 0.6:
            self.feat("index-variable")
            return Idx(self.rng.choice(cand))
        return Idx(self.rng.randrange(d))

    def input_vec(self, ctx):
        # one network input per block: the product refuses two applications
        if ctx["net"][0] is None:
            ctx["net"][0] = self.pick_input(ctx["net"][1])
        return ctx["net"][0]

    def pick_input(self, ctx):
        r = self.rng
        nin = self.in_dim
        fits = [n for n, d in ctx["vecs"] if d == nin]
        if fits and r.random() < 0.7:
            return VVar(r.choice(fits))
        self.feat("network-of-literal")
        if isinstance(nin, tuple):
            ctx = dict(ctx, in_net=True)
            return VLit([VLit([self.lin(ctx, net_ok=False, depth=1) for _ in range(nin[1])]) for _ in range(nin[0])])
        ctx = dict(ctx, in_net=True)
        return VLit([self.lin(ctx, net_ok=False, depth=1) for _ in range(nin)])

    def output(self, ctx):
        self.feat("network")
        if ctx.get("outlet") and self.rng.random() < 0.5:
            return At(VVar(ctx["outlet"]), self.index(ctx, self.net.nout))
        return At(NetApp(self.net, self.input_vec(ctx)), self.index(ctx, self.net.nout))

    def lin(self, ctx, net_ok=True, depth=2):
        r = self.rng
        if depth <= 0 or r.random() < 0.4:
            return self.leaf(ctx, net_ok)
        c = r.random()
        if c < 0.35:
            return Bin(r.choice("+-"), self.lin(ctx, net_ok, depth - 1), self.lin(ctx, net_ok, depth - 1))
        if c < 0.55:
            k = Const(r.choice([F(2), F(-1), F(1, 2), F(3), F(-3, 4), F(1, 4)]))
            self.feat("scale")
            a = self.lin(ctx, net_ok, depth - 1)
            return Bin("*", k, a) if r.random() < 0.5 else Bin("*", a, k)
        if c < 0.62:
            self.feat("division")
            d = r.choice([F(2), F(4), F(1, 2), F(-2)] + ([F(3)] if ctx.get("nondyadic") else []))
            return Bin("/", self.lin(ctx, net_ok, depth - 1), Const(d))
        if c < 0.7:
            self.feat("negation")
            return Neg(self.lin(ctx, net_ok, depth - 1))
        if ctx.get("in_net"):
            return self.leaf(ctx, net_ok)
        if c < 0.77:
            self.feat("min-max")
            return MinMax(r.choice(["min", "max"]), self.lin(ctx, net_ok, depth - 1), self.lin(ctx, net_ok, depth - 1))
        if c < 0.84:
            self.feat("if-rat")
            a, b = self.lin(ctx, net_ok, depth - 1), self.lin(ctx, net_ok, depth - 1)
            a, b = [Typed(e) if closed(e) else e for e in (a, b)]
            return IfR(self.cmp(self.pol(ctx, 0), net_ok, 0), a, b)
        if c < 0.9 and "param" in ctx:
            self.feat("parameter")
            return Var(ctx["param"])
        return self.leaf(ctx, net_ok)

    def cmp(self, ctx, net_ok=True, depth=1):
        r = self.rng
        # the query format states no `!=`: an equality may only stand where the
        # query keeps it an equality, a disequality only where it turns into one
        qp = ctx.get("qpol", 0)
        op = r.choice(["<=", "<", ">=", ">"] * 2 + (["=="] * 2 if qp == 1 else ["!="] if qp == -1 else []))
        self.feat("cmp" + op)
        a = self.lin(ctx, net_ok, depth)
        b = self.lin(ctx, net_ok, depth) if r.random() < 0.4 else Const(self.const())
        if closed(a) and closed(b):
            b = Typed(b)
        if r.random() < 0.15:
            self.feat("chain")
            o = r.choice([("<=", "<="), ("<", "<="), ("<=", "<"), (">=", ">="), (">", ">=")])
            lo, hi = self.const(-2, 0), self.const(0, 2)
            if o[0][0] == ">": lo, hi = hi, lo
            return Chain(Const(lo), o[0], a, o[1], Const(hi))
        return Cmp(op, a, b)

    def pol(self, ctx, flip):
        c2 = dict(ctx); c2["qpol"] = ctx.get("qpol", 0) * flip; return c2

    def nested(self, ctx, depth):
        """forall/exists of the block's kind over fresh Rat variables."""
        r = self.rng
        kind = ctx["kind"]
        c2 = dict(ctx); c2["rats"] = list(ctx["rats"])
        bs, pres = [], []
        for _ in range(r.randint(1, 2)):
            y = self.name("y")
            bs.append((y, None, True))
            if r.random() < 0.5:
                pres.append(Cmp("==", Var(y), self.lin(dict(c2, qpol=1), False, 2)))
            else:
                pres.append(self.bounds(c2, y, None))
            c2["rats"].append(y)
        pre = pres[0]
        for p in pres[1:]: pre = BOp("and", pre, p)
        ctx["inner"].extend(bs)
        self.feat("nested-quantifier")
        return NestedQ(kind, bs, pre, self.boolean(c2, depth - 1, nested_ok=False))

    def boolean(self, ctx, depth=2, nested_ok=True):
        r = self.rng
        if depth <= 0 or r.random() < 0.35:
            return self.cmp(ctx)
        if nested_ok and ctx.get("qpol") == (-1 if ctx["kind"] == "forall" else 1) and r.random() < 0.15:
            return self.nested(ctx, depth)
        c = r.random()
        if c < 0.45:
            op = r.choice(["and", "or", "=>"])
            self.feat("bool-" + op)
            return BOp(op, self.boolean(self.pol(ctx, -1 if op == "=>" else 1), depth - 1, nested_ok and op != "=>"),
                       self.boolean(ctx, depth - 1, nested_ok))
        if c < 0.55:
            self.feat("not")
            return Not(self.boolean(self.pol(ctx, -1), depth - 1, False))
        if c < 0.65:
            self.feat("if-bool")
            return IfB(self.cmp(self.pol(ctx, 0), True, 0), self.boolean(ctx, depth - 1, False), self.boolean(ctx, depth - 1, False))
        if c < 0.8:
            n = r.randint(1, 3)
            i = self.name("i")
            self.feat("finite-quantifier")
            c2 = dict(ctx); c2["ixs"] = ctx["ixs"] + [(i, n)]
            return FinQ(r.choice(["forall", "exists"]), i, n, self.boolean(c2, depth - 1, False))
        if c < 0.84:
            # over the network's whole output
            self.feat("quantifier-over-output")
            e = self.name("e")
            c2 = dict(ctx); c2["rats"] = ctx["rats"] + [e]
            return ForallIn(e, NetApp(self.net, self.input_vec(ctx)), self.cmp(c2), r.choice(["forall", "exists"]))
        if c < 0.9:
            self.feat("let")
            v = self.name("l")
            c2 = dict(ctx); c2["rats"] = ctx["rats"] + [v]
            e = self.lin(ctx, True, 1)
            return Let(v, Typed(e) if closed(e) else e, self.boolean(c2, depth - 1, False))
        self.feat("let-output")
        v = self.name("o")
        c2 = dict(ctx); c2["outlet"] = v
        return Let(v, NetApp(self.net, self.input_vec(ctx)), self.boolean(c2, depth - 1, False))

    def bounds(self, ctx, n, d):
        r = self.rng
        lo = self.const(-2, 0, 2); hi = lo + F(r.randint(1, 6), 2)
        c = r.random()
        if d is None:
            return Chain(Const(lo), "<=", Var(n), r.choice(["<=", "<"]), Const(hi))
        if isinstance(d, tuple):
            if c < 0.5:
                i, j = self.name("i"), self.name("i")
                self.feat("bounds-matrix-quantifier")
                return FinQ("forall", i, d[0], FinQ("forall", j, d[1],
                            Chain(Const(lo), "<=", At(At(VVar(n), Idx(i)), Idx(j)), "<=", Const(hi))))
            out = None
            for a in range(d[0]):
                for b in range(d[1]):
                    lo = self.const(-2, 0, 2); hi = lo + F(r.randint(0, 6), 2)
                    ch = Chain(Const(lo), "<=", At(At(VVar(n), Idx(a)), Idx(b)), r.choice(["<=", "<"]) if hi > lo else "<=", Const(hi))
                    out = ch if out is None else BOp("and", out, ch)
            return out
        if c < 0.15:
            self.feat("bounds-predicate")
            return self.predicate(d, VVar(n))
        if c < 0.4:
            i = self.name("i")
            self.feat("bounds-finite-quantifier")
            return FinQ("forall", i, d, Chain(Const(lo), "<=", At(VVar(n), Idx(i)), "<=", Const(hi)))
        if c < 0.6:
            self.feat("bounds-forall-in")
            e = self.name("e")
            return ForallIn(e, VVar(n), Chain(Const(lo), "<=", Var(e), "<=", Const(hi)))
        out = None
        for k in range(d):
            lo = self.const(-2, 0, 2); hi = lo + F(r.randint(0, 6), 2)
            ch = Chain(Const(lo), r.choice(["<=", "<"]) if hi > lo else "<=", At(VVar(n), Idx(k)),
                       r.choice(["<=", "<"]) if hi > lo else "<=", Const(hi))
            out = ch if out is None else BOp("and", out, ch)
        return out

    def predicate(self, d, arg):
        """A declared predicate 'lo <= v ! i <= hi for every i' over vectors of size d."""
        if d not in self.preds:
            r = self.rng
            lo = self.const(-2, 0, 2); hi = lo + F(r.randint(1, 6), 2)
            name = "inBox%d" % d
            form = r.randint(0, 2)
            def fn(v, lo=lo, hi=hi, form=form, d=d):
                if form == 2:
                    return ForallIn("e", v, Chain(Const(lo), "<=", Var("e"), "<=", Const(hi)))
                return FinQ("forall", "i", d, Chain(Const(lo), "<=", At(v, Idx("i")), "<=", Const(hi)))
            if form == 2:
                text = "%s v = forall e in v . %s <= e <= %s" % (name, q_src(lo), q_src(hi))
            elif form == 1:
                text = "%s v = forall i . %s <= v ! i <= %s" % (name, q_src(lo), q_src(hi))
            else:
                text = "%s (v : Vector Rat %d) = forall (i : Index %d) . %s <= v ! i <= %s" % (name, d, d, q_src(lo), q_src(hi))
            self.decls += ["%s : Vector Rat %d -> Bool" % (name, d), text, ""]
            self.preds[d] = (name, fn)
        name, fn = self.preds[d]
        return Call(name, fn, arg)

    def block(self, kind, ix_env):
        r = self.rng
        ctx = {"vecs": [], "rats": [], "ixs": list(ix_env), "net": [None, None], "kind": kind, "inner": []}
        binders = []
        pres = []
        x = self.name("x")
        binders.append((x, self.in_dim, r.random() < 0.5))
        ctx["vecs"].append((x, self.in_dim))
        pres.append(self.bounds(ctx, x, self.in_dim))
        if r.random() < 0.25:
            d = r.randint(1, 3)
            z = self.name("x")
            binders.append((z, d, True)); ctx["vecs"].append((z, d))
            pres.append(self.bounds(ctx, z, d))
            self.feat("second-vector")
        for _ in range(r.choice([0, 0, 1, 1, 2])):
            y = self.name("y")
            binders.append((y, None, True))
            c = r.random()
            if c < 0.35:
                self.feat("rat-equality")
                pres.append(Cmp("==", Var(y), self.lin(ctx, False, 2)))
            elif c < 0.65:
                self.feat("rat-bounded")
                pres.append(self.bounds(ctx, y, None))
            elif c < 0.85:
                # between two expressions of the other variables: eliminated
                # by combining its lower and upper bounds
                self.feat("rat-between")
                lo, hi = self.lin(dict(ctx, qpol=1), False, 1), self.lin(dict(ctx, qpol=1), False, 1)
                pres.append(BOp("and", Cmp(r.choice(["<=", "<"]), lo, Var(y)), Cmp(r.choice(["<=", "<"]), Var(y), hi)))
            else:
                self.feat("rat-free")
            ctx["rats"].append(y)
        vs = ctx["vecs"]
        if r.random() < 0.15:
            self.feat("vector-equality")
            n, d = r.choice(vs)
            same = [m for m, e in vs if e == d and m != n]
            if isinstance(d, tuple):
                other = VVar(same[0]) if same and r.random() < 0.5 else VLit(
                    [VLit([self.lin(dict(ctx, qpol=1), False, 1) for _ in range(d[1])]) for _ in range(d[0])])
            else:
                other = VVar(same[0]) if same and r.random() < 0.5 else VLit(
                    [self.lin(dict(ctx, qpol=1), False, 1) for _ in range(d)])
            pres.append(VecEq(VVar(n), other) if r.random() < 0.5 else VecEq(other, VVar(n)))
        if r.random() < 0.3:
            self.feat("pre-relation")
            ctx["qpol"] = 1
            pres.append(self.cmp(ctx, False, 1))
        if self.params and r.random() < 0.5:
            ctx["param"] = r.choice(list(self.params))
        if r.random() < 0.05:
            ctx["nondyadic"] = True
        pre = pres[0]
        for p in pres[1:]:
            pre = BOp("and", pre, p)
        ctx["qpol"] = -1 if kind == "forall" else 1
        ctx["net"][1] = dict(ctx)
        body = self.boolean(ctx, r.randint(0, 2))
        blk = Block(kind, binders, pre, body, ctx["inner"])
        if r.random() < 0.5:
            self.boundary(blk, ctx, ix_env)
        # a binder without a type must be fed to the network
        text = blk.pre.src() + blk.body.src()
        blk.binders = [(n, d, ann or ("(f %s)" % n) not in text) for n, d, ann in blk.binders]
        return blk

    def boundary(self, blk, ctx, ix_env):
        """Replace the body by a comparison whose constant sits on a boundary:
        the value at a point, or the largest or smallest value, of an output."""
        kind = blk.kind
        r = self.rng
        env = {}
        for i, n in ix_env: env[i] = r.randrange(n)
        lhs = self.output(ctx) if r.random() < 0.8 else self.lin(ctx, True, 2)
        decls, senv = [], dict(env)
        if "param" in ctx:
            senv[ctx["param"]] = q_smt(self.params[ctx["param"]])
        for n, d, _ in blk.binders:
            senv[n] = declare(n, d, decls)
        # an index variable of the body's own finite quantifiers is not in scope here
        try:
            t = lhs.smt(senv)
        except KeyError:
            return
        pre = blk.pre.smt(senv)
        mode = r.choice(["max", "min", "point"])
        v = z3_value(decls, [pre], t)
        if v is None: return
        if mode != "point":
            for _ in range(12):
                w = z3_value(decls, [pre, "(%s %s %s)" % (">" if mode == "max" else "<", t, q_smt(v))], t)
                if w is None: break
                v = w
        if v.denominator & (v.denominator - 1) or abs(v.numerator) > 2 ** 40:
            self.feat("boundary-skipped")
            return
        self.feat("boundary-" + mode)
        blk.inner.clear()
        op = r.choice(["<=", "<", ">=", ">", "==" if kind == "exists" else "!="])
        blk.body = Cmp(op, lhs, Const(v)) if r.random() < 0.85 else BOp(
            r.choice(["and", "or"]), Cmp(op, lhs, Const(v)), self.cmp(dict(ctx, qpol=-1 if kind == "forall" else 1)))

    def prop(self, depth=1, ix_env=()):
        r = self.rng
        c = r.random()
        if depth <= 0 or c < 0.55:
            return self.block(r.choice(["forall", "exists"]), ix_env)
        if c < 0.75:
            op = r.choice(["and", "or", "=>"])
            self.feat("top-" + op)
            return PBin(op, self.prop(depth - 1, ix_env), self.prop(depth - 1, ix_env))
        if c < 0.85:
            self.feat("top-not")
            return PNot(self.prop(depth - 1, ix_env))
        n = r.randint(1, 3)
        j = self.name("j")
        self.feat("top-finite-quantifier")
        return PFin(r.choice(["forall", "exists"]), j, n, self.prop(depth - 1, list(ix_env) + [(j, n)]))

    def spec(self):
        r = self.rng
        if self.net.shape:
            self.feat("matrix-input")
            lines = ["@network", "f : Tensor Rat [%d, %d] -> Vector Rat %d" % (self.net.shape + (self.net.nout,)), ""]
        elif r.random() < 0.2:
            self.feat("tensor-declaration")
            lines = ["@network", "f : Tensor Rat [%d] -> Tensor Rat [%d]" % (self.net.nin, self.net.nout), ""]
        else:
            lines = ["@network", "f : Vector Rat %d -> Vector Rat %d" % (self.net.nin, self.net.nout), ""]
        if r.random() < 0.5:
            self.params["c"] = self.const()
            lines += ["@parameter", "c : Rat", ""]
        props = []
        for k in range(r.randint(1, 3)):
            name = "p%d" % k
            if r.random() < 0.08:
                m = r.randint(1, 3)
                self.feat("foreach-property")
                j = self.name("j")
                body = self.prop(0, [(j, m)])
                lines += ["@property", "%s : Vector Bool %d" % (name, m),
                          "%s = foreach %s . %s" % (name, j, body.src()), ""]
                for i in range(m):
                    props.append(("%s!%d" % (name, i), PFin("forall", j, 1, body, start=i)))
            elif r.random() < 0.2:
                m = r.randint(1, 3)
                self.feat("sub-properties")
                elems = [self.prop(1) for _ in range(m)]
                lines += ["@property", "%s : Vector Bool %d" % (name, m),
                          "%s = [%s]" % (name, ", ".join(e.src() for e in elems)), ""]
                for i, e in enumerate(elems):
                    props.append(("%s!%d" % (name, i), e))
            else:
                p = self.prop(r.randint(0, 1))
                lines += ["@property", "%s : Bool" % name, "%s = %s" % (name, p.src()), ""]
                props.append((name, p))
        lines[3:3] = self.decls
        return "\n".join(lines), props


def kleene(prop, env):
    """Three-valued truth of a property from its blocks' knowable values."""
    if isinstance(prop, Block): return prop.knowable(env)
    if isinstance(prop, PNot):
        a = kleene(prop.a, env); return None if a is None else not a
    if isinstance(prop, PFin):
        vals = []
        for k in prop.indices():
            e2 = dict(env); e2[prop.i] = k; vals.append(kleene(prop.body, e2))
        if prop.kind == "forall":
            return False if False in vals else (None if None in vals else True)
        return True if True in vals else (None if None in vals else False)
    a, b = kleene(prop.a, env), kleene(prop.b, env)
    if prop.op == "=>": a = None if a is None else not a
    if prop.op == "and":
        return False if False in (a, b) else (None if None in (a, b) else True)
    return True if True in (a, b) else (None if None in (a, b) else False)
