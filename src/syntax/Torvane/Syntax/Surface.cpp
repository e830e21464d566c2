/*
 * Collects the direct children of a surface syntax node by testing its variant for each
 * alternative that refers to other nodes and copying out the indices. Leaves such as variables and
 * literals match no branch and give an empty list. A binder type or container that was not written
 * is stored as `noNode` and left out of the result.
 */
#include "Torvane/Syntax/Surface.hpp"

namespace Torvane::Syntax::Surface {
namespace {

void addBinders(std::vector<NodeId>& out, const std::vector<Binder>& binders) {
  for (const Binder& b : binders)
    if (b.type != noNode) out.push_back(b.type);
}

} // namespace

std::vector<NodeId> childrenOf(const Tree& tree, NodeId id) {
  std::vector<NodeId> out;
  const NodeData& data = tree[id].data;
  if (const auto* v = std::get_if<VectorLit>(&data)) {
    out = v->elements;
  } else if (const auto* a = std::get_if<App>(&data)) {
    out.push_back(a->fun);
    for (const Arg& arg : a->args) out.push_back(arg.expr);
  } else if (const auto* b = std::get_if<BinaryOp>(&data)) {
    // A `Domain` on the left is looked through: `(x : T) -> U` gives T and U, and `{x} -> U` gives
    // just U. The `Domain` node's own index is not reported here.
    if (const auto* d = std::get_if<Domain>(&tree[b->lhs].data)) {
      if (d->binder.type != noNode) out.push_back(d->binder.type);
    } else {
      out.push_back(b->lhs);
    }
    out.push_back(b->rhs);
  } else if (const auto* c = std::get_if<Chain>(&data)) {
    out = c->operands;
  } else if (const auto* p = std::get_if<Prefix>(&data)) {
    out.push_back(p->operand);
  } else if (const auto* d = std::get_if<Domain>(&data)) {
    if (d->binder.type != noNode) out.push_back(d->binder.type);
  } else if (const auto* f = std::get_if<BinderForm>(&data)) {
    addBinders(out, f->binders);
    if (f->container != noNode) out.push_back(f->container);
    out.push_back(f->body);
  } else if (const auto* l = std::get_if<Let>(&data)) {
    if (l->binder.type != noNode) out.push_back(l->binder.type);
    out.push_back(l->bound);
    out.push_back(l->body);
  } else if (const auto* i = std::get_if<If>(&data)) {
    out = {i->cond, i->then_, i->else_};
  } else if (const auto* n = std::get_if<Annotation>(&data)) {
    out = {n->expr, n->type};
  }
  return out;
}

} // namespace Torvane::Syntax::Surface
