/*
 * Turns lexed tokens into surface-tree nodes with an operator-precedence parser that keeps its
 * state on explicit stacks, so deep nesting grows vectors and not the call stack. Open constructs
 * lie on one stack, pending operators and finished operands on two others, and a mode says whether
 * an operand, an operator or a binder is expected next. A construct that ends hands its node to
 * the construct below it as an operand, or fills the item's result when it is outermost. A program
 * is split by layout into items that share one tree; a second pass then attaches annotations to
 * the declaration after them and joins signatures with definitions. A lone expression takes the
 * same path as a single item. Bad input leaves by an exception, which ends the parse.
 */
#include "Torvane/Syntax/Parser.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "Torvane/Syntax/Elaborate.hpp"
#include "Torvane/Syntax/Layout.hpp"
#include "Torvane/Syntax/Parse.hpp"
#include "Torvane/Syntax/ParseError.hpp"

namespace Torvane::Syntax::Parser {

using Lexer::Token;
using Lexer::TokenKind;
// The surface tree's names, unqualified, `Prog` included.
using namespace Surface;
using Surface::Prog;

namespace {

// ---------------------------------------------------------------------------
// The precedence table, lowest to highest. The binder forms (`forall`,
// `exists`, `foreach`, `forallT`, `\`, `let`, `if`) sit below everything:
// their bodies extend as far right as possible, so they can only be the last
// operand of an operator or the last argument of an application.

enum class Assoc : std::uint8_t { Left, Right, Chain };

// A larger number binds tighter, and reduceBefore compares these values directly. The arrow's
// value must stay its own, because reduceBefore recognises an incoming '->' by it.
constexpr int precArrow = 10;             // ->            right
// Lying between '->' and '=>' lets the marker take a whole implication: in '@0 A => B -> C' the
// arrow first reduces 'A => B', then the '@0', so the domain is 'A => B'.
constexpr int precIrrelevantDomain = 15;  // @0 T -> U     prefix, marks a domain
constexpr int precImplies = 20;           // =>            right
constexpr int precOr = 30;                // or            right
constexpr int precAnd = 40;               // and           right
// Looser than comparison, so 'not a == b' negates the result of 'a == b'; tighter than 'and', so
// 'not a and b' negates 'a' alone.
constexpr int precNot = 50;               // not           prefix
constexpr int precCompare = 60;           // == != <= < >= >   non-associative, chains
constexpr int precCons = 70;              // ::            right
constexpr int precAdd = 80;               // + -           left
constexpr int precMul = 90;               // * /           left
// Tighter than '*' but looser than '^': '-x ^ 2' is the negation of 'x ^ 2', while '-a * b'
// multiplies the negated 'a'.
constexpr int precNeg = 100;              // unary -       prefix
constexpr int precPow = 110;              // ^             right
constexpr int precAt = 120;               // !             left
constexpr int precApp = 130;              // f x {y} {{z}} left

// One row of the operator table. stepOperator copies these values into a PendingOp, so a new
// binary operator needs a row here and no change to the engine.
struct OpInfo {
  TokenKind token;
  BinOp op;
  int prec;
  Assoc assoc;
};

constexpr OpInfo binaryOperators[] = {
    {TokenKind::Arrow, BinOp::Arrow, precArrow, Assoc::Right},
    {TokenKind::FatArrow, BinOp::Implies, precImplies, Assoc::Right},
    {TokenKind::KwOr, BinOp::Or, precOr, Assoc::Right},
    {TokenKind::KwAnd, BinOp::And, precAnd, Assoc::Right},
    {TokenKind::EqEq, BinOp::Eq, precCompare, Assoc::Chain},
    {TokenKind::NotEq, BinOp::Neq, precCompare, Assoc::Chain},
    {TokenKind::Le, BinOp::Le, precCompare, Assoc::Chain},
    {TokenKind::Lt, BinOp::Lt, precCompare, Assoc::Chain},
    {TokenKind::Ge, BinOp::Ge, precCompare, Assoc::Chain},
    {TokenKind::Gt, BinOp::Gt, precCompare, Assoc::Chain},
    {TokenKind::ColonColon, BinOp::Cons, precCons, Assoc::Right},
    {TokenKind::Plus, BinOp::Add, precAdd, Assoc::Left},
    {TokenKind::Minus, BinOp::Sub, precAdd, Assoc::Left},
    {TokenKind::Star, BinOp::Mul, precMul, Assoc::Left},
    {TokenKind::Slash, BinOp::Div, precMul, Assoc::Left},
    {TokenKind::Caret, BinOp::Pow, precPow, Assoc::Right},
    {TokenKind::Bang, BinOp::At, precAt, Assoc::Left},
};

const OpInfo* findBinaryOperator(TokenKind kind) {
  // A null result tells stepOperator that the token is not infix; it then tries the token as an
  // argument, as an opening brace, and last as the end of the expression.
  for (const OpInfo& info : binaryOperators)
    if (info.token == kind) return &info;
  return nullptr;
}

// Tokens that start an operand that can be an application argument.
bool startsArgument(TokenKind kind) {
  // '-' is absent because after an operand it means subtraction: 'f - x' is not an application.
  // Braces are absent too, since stepOperator must record their visibility first. The binder forms
  // are listed so that '\' or 'if' can start a last argument without parentheses.
  switch (kind) {
  case TokenKind::Ident: case TokenKind::Hole: case TokenKind::NamedHole: case TokenKind::Nat:
  case TokenKind::Rat: case TokenKind::BuiltinName: case TokenKind::KwTrue: case TokenKind::KwFalse:
  case TokenKind::KwNil: case TokenKind::KwUniverse: case TokenKind::LParen: case TokenKind::LBracket:
  case TokenKind::KwForall: case TokenKind::KwExists: case TokenKind::KwForeach: case TokenKind::KwForallT:
  case TokenKind::Backslash: case TokenKind::KwLet: case TokenKind::KwIf:
    return true;
  default:
    return false;
  }
}

// Expects 'a' to come before 'b' in the text; whatever lies between them is covered as well.
Range spanning(Range a, Range b) { return Range{a.start, b.end}; }

// Written without the leading '@', which parseAnnotation strips before it looks a name up here.
constexpr std::string_view knownAnnotations[] = {"network", "dataset", "parameter", "postulate", "property",
                                                 "noinline"};

// ---------------------------------------------------------------------------

struct Operand {
  NodeId node = noNode;
  // Kept apart from the node's own range because parentheses add no node: for '(x)' the node still
  // covers 'x' while the extent covers three columns. Enclosing spans are built from extents, and
  // a difference between the two shows that a name was parenthesised.
  Range extent;  // includes enclosing parentheses
};

// An operator whose right operand is not finished yet. It waits on ops_ until reduceTop pops it
// together with its operands and builds the node.
struct PendingOp {
  enum class Kind : std::uint8_t { Binary, Not, Neg, IrrelevantDomain, App } kind = Kind::Binary;
  BinOp op = BinOp::Add;
  int prec = 0;
  Assoc assoc = Assoc::Left;
  // The operator's own token; pushApp leaves it unset, since an application has no operator text.
  Range range;
  bool chained = false;  // a comparison continuing the chain of the one below it
  // Read for App alone, where it records whether the argument was bare, in '{ }' or in '{{ }}'.
  ArgVisibility visibility = ArgVisibility::Explicit;
};

// In the forms below, the bracketed parts are the sub-expressions run inside the frame, apart from
// the outer brackets of Vector, which are literal. finishFrame is called at the end of each such
// part and either starts the next one or closes the frame.
enum class FrameKind : std::uint8_t {
  Signature,         // name : [type]
  Definition,        // name binders = [body]
  TypeSynonym,       // type name binders = [body]
  TopExpr,           // [expr]
  Paren,             // ( [e] )   ( e : [T] )
  ParenDomain,       // (@0 x : [T]) ->
  Vector,            // [ e, ..., [e] ]
  BraceDomain,       // { [T] } ->   {{ [T] }} ->
  BraceNamedDomain,  // { @0? x : [T] } ->
  BraceArg,          // f { [e] }   f {{ [e] }}
  BinderType,        // a typed binder of a binder list: ( x : [T] )
  Binding,           // forall / exists / foreach / forallT / \ : binders, [type], [container], [body]
  Let,               // let x : [T] = [e1] in [e2]
  If,                // if [c] then [a] else [b]
};

// Which part of a construct is being read when it has several. Main is the first or sole part, so
// for an 'if' it stands for the condition.
enum class Phase : std::uint8_t { Main, Binders, AnnType, Type, Container, Body, Bound, Then, Else };

// The state of one open construct. It must hold everything needed to resume after a
// sub-expression, because no call stack remembers it; fields a kind does not use keep their
// defaults.
struct Frame {
  FrameKind kind = FrameKind::TopExpr;
  Phase phase = Phase::Main;
  // The heights of ops_ and operands_ when the current sub-expression began. Entries below them
  // belong to enclosing constructs and must not be reduced or popped from here.
  std::size_t opBase = 0;
  std::size_t operandBase = 0;
  // The token that started the construct, used for the start of its range and to name the unclosed
  // bracket in an error.
  Token open;
  bool doubleBrace = false;
  BinderKeyword keyword = BinderKeyword::Lambda;
  std::vector<Surface::Binder> binders;
  // The binder under construction, filled from the tokens before the type; the type is added once
  // its sub-expression is finished.
  Surface::Binder pending;
  std::vector<NodeId> elements;
  // Earlier results kept while later parts are parsed: the annotated expression of '(e : T)', the
  // value of a 'let', or the condition of an 'if', with 'second' for its 'then' branch.
  Operand first;
  Operand second;
  NodeId container = noNode;
  Name name;
  Range nameRange;
};

// std::vector moves its elements when it grows if their move cannot throw; otherwise it would
// prefer copying, and each growth of frames_ would duplicate the binder and element lists of the
// open constructs.
static_assert(std::is_nothrow_move_constructible_v<Frame>);

// What the next token is read as. The same token can differ by mode: '-' is negation in Operand
// and subtraction in Operator, and '{' opens a domain in Operand but an argument in Operator.
enum class Mode : std::uint8_t { Operand, Operator, Binders };

// One parsed item.
struct ItemResult {
  // Tells which of the fields below was filled in; the others stay default.
  enum class Kind : std::uint8_t { Annotation, Signature, Definition, TypeSynonym, Expr } kind = Kind::Expr;
  AnnotationItem annotation;
  Signature signature;
  Definition definition;
  TypeSynonym typeSynonym;
  NodeId expr = noNode;
};

// One instance parses the items of a text in turn. parseItem resets the position and the result
// but not the three stacks: it relies on a finished item having emptied them, so an instance that
// has thrown must not be used again.
class Parser {
public:
  // The lexed source and the tree are held by reference and must outlive the parser.
  Parser(std::string_view source, const Lexer::LexedSource& lexed, Module module, Tree& tree)
      : source_(source), lexed_(lexed), module_(module), tree_(tree) {}

  // The item must hold at least one token, since its last one is read at once. Unless it is parsed
  // as an expression, a token must also exist at item.end, where the next item or the end of input
  // begins.
  ItemResult parseItem(const Layout::Item& item, bool asExpression) {
    pos_ = item.begin;
    end_ = item.end;
    half_ = false;
    const Token& last = lexed_.tokens[item.end - 1];
    endToken_ = Token{};
    endToken_.kind = TokenKind::EndOfInput;
    // Ranges include their last column, so adding one gives the first column after the item: if
    // the last token ends in column 9, a missing piece is reported at column 10 of that line and
    // not at the next declaration.
    endToken_.range.start = Position{last.range.end.posLine, last.range.end.posColumn + 1};
    endToken_.range.end = endToken_.range.start;
    endDescription_ = asExpression ? "the end of the input" : "the end of the declaration";
    // An item that stops before the end of the text stops at a line in
    // column 1: say so, since a line meant to continue it was not indented.
    if (!asExpression && lexed_.tokens[item.end].kind != TokenKind::EndOfInput)
      endDescription_ += " (Line " + std::to_string(lexed_.tokens[item.end].range.start.posLine) +
                         " starts in column 1, so it begins a new declaration)";
    firstItem_ = item.begin == 0;
    result_ = ItemResult{};

    if (asExpression) {
      result_.kind = ItemResult::Kind::Expr;
      pushFrame(FrameKind::TopExpr, peek());
      beginExpr();
      run();
      // result_ is a member and not a local, so without the move returning it would copy.
      return std::move(result_);
    }

    const Token t = peek();
    switch (t.kind) {
    case TokenKind::Annotation:
      parseAnnotation();
      break;
    case TokenKind::KwType: {
      consume();
      const Token name = expectDeclarationName("after 'type'");
      // The frame starts from the word 'type', so the synonym's range includes it; a signature or
      // definition starts at its name.
      Frame& f = pushFrame(FrameKind::TypeSynonym, t);
      f.name = std::string(name.text);
      f.nameRange = name.range;
      f.phase = Phase::Binders;
      mode_ = Mode::Binders;
      run();
      break;
    }
    case TokenKind::Ident: {
      consume();
      // The name is already consumed, so this looks at the token after it: 'f : T' is a signature,
      // while 'f x = e' and 'f = e' are definitions.
      const bool isSignature = peek().kind == TokenKind::Colon;
      Frame& f = pushFrame(isSignature ? FrameKind::Signature : FrameKind::Definition, t);
      f.name = std::string(t.text);
      f.nameRange = t.range;
      if (isSignature) {
        consume();
        beginExpr();
      } else {
        // Arguments come before the body, so the engine starts in Binders mode; finishBinders
        // switches to the body at '='.
        f.phase = Phase::Binders;
        mode_ = Mode::Binders;
      }
      run();
      break;
    }
    default:
      if (isReservedToken(t))
        fail(t.range.start, "expected a declaration, found the reserved word " + describe(t) +
                                ", which cannot be used as a declaration name");
      fail(t.range.start, "expected a declaration, found " + describe(t) +
                              (firstItem_ ? std::string()
                                          : " (a line in column 1 starts a new declaration: indent a line that "
                                            "continues the one above)"));
    }
    return std::move(result_);
  }

private:
  std::string_view source_;
  const Lexer::LexedSource& lexed_;
  Module module_;
  Tree& tree_;

  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  // While set, pos_ still points at the '}}' token, and peek shows its second half as a single
  // '}'.
  bool half_ = false;  // the first `}` of the `}}` at pos_ has been consumed
  Token endToken_;
  std::string endDescription_;
  bool firstItem_ = true;  // the item being parsed is the text's first

  Mode mode_ = Mode::Operand;
  std::vector<Frame> frames_;
  std::vector<PendingOp> ops_;
  std::vector<Operand> operands_;
  ItemResult result_;

  // -- Tokens --------------------------------------------------------------

  Token peek() const {
    // Stopping at the item's end keeps a parse from running into the tokens of the next
    // declaration.
    if (pos_ >= end_) return endToken_;
    Token t = lexed_.tokens[pos_];
    if (half_) {
      t.kind = TokenKind::RBrace;
      // For a '}}' in columns 4 and 5, the remaining '}' is reported in column 5 with one
      // character of text.
      t.range.start.posColumn += 1;
      t.text = t.text.substr(1);
    }
    return t;
  }
  // The token after the next one (never called in the middle of a `}}`).
  Token peekSecond() const { return pos_ + 1 < end_ ? lexed_.tokens[pos_ + 1] : endToken_; }
  Token consume() {
    Token t = peek();
    // At the end of the item nothing advances, so consuming the end token again is harmless.
    // Moving on also clears half_, because the second half finishes the '}}' token.
    if (pos_ < end_) {
      ++pos_;
      half_ = false;
    }
    return t;
  }
  // Consumes the first `}` of a `}}`; the second remains as the next token.
  Range consumeHalfBrace() {
    // The lexer may join two closing braces that belong to different constructs, as in 'f {g
    // {x}}'. Here pos_ stays in place, so the inner brace takes the first half and the outer one
    // finds the second.
    Token t = lexed_.tokens[pos_];
    half_ = true;
    return Range{t.range.start, t.range.start};
  }

  std::string describe(const Token& t) const {
    if (t.kind == TokenKind::EndOfInput) return endDescription_;
    // The hint searches backwards from pos_, so it applies only if 't' is the token there and not
    // one already consumed; comparing start positions establishes that.
    if (t.kind == TokenKind::Dot && pos_ < end_ && lexed_.tokens[pos_].range.start.posLine == t.range.start.posLine &&
        lexed_.tokens[pos_].range.start.posColumn == t.range.start.posColumn)
      return Lexer::describeToken(t) + misspeltQuantifierHint();
    return Lexer::describeToken(t);
  }

  // "unexpected" and what the token is, without the article its description
  // starts with: "unexpected annotation '@property'", "unexpected name 'x'",
  // "unexpected '='".
  std::string unexpected(const Token& t) const {
    std::string d = describe(t);
    if (d.starts_with("the ")) d.erase(0, 4);
    return "unexpected " + d;
  }

  // The '.' at pos_, where no binder form is open, after a run of names:
  // when the first name of the run is a quantifier misspelt ('forAll x y
  // .'), says how it is written.
  std::string misspeltQuantifierHint() const {
    // Steps back over the names before the '.', so that for 'forAll x y .' k ends at 'forAll'.
    std::size_t k = pos_;
    while (k > 0 && lexed_.tokens[k - 1].kind == TokenKind::Ident) --k;
    if (k == pos_) return {};
    const std::string_view word = lexed_.tokens[k].text;
    std::string lower(word);
    // Lowercasing first means a mere difference in case costs nothing: 'forAll' becomes 'forall'
    // and matches exactly, which leaves the one permitted edit for a real slip such as 'foral'.
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (const char* keyword : {"forall", "exists", "foreach"})
      if (Elaborate::editDistance(lower, keyword) <= 1)
        return " ('" + std::string(word) + "' is no quantifier: did you mean '" + keyword + "'?)";
    return {};
  }
  static bool isReservedToken(const Token& t) {
    // The end token is built without text and so is not taken for a reserved word; it gets the
    // ordinary 'found ...' message.
    return t.kind != TokenKind::Ident && Lexer::isReservedWord(t.text) && !t.text.empty();
  }

  // Being noreturn lets functions that return a token, such as expectBinderName, end in a failure
  // without a return statement.
  [[noreturn]] void fail(Position at, const std::string& message) const { throwRawParseError(at, message); }
  [[noreturn]] void failExpected(const std::string& what, const Token& found) const {
    fail(found.range.start, "expected " + what + ", found " + describe(found));
  }
  [[noreturn]] void failUnclosed(const std::string& closer, const Token& open, const Token& found) const {
    fail(found.range.start, "expected " + closer + " to close the '" + std::string(open.text) + "' at " +
                                showPosition(open.range.start) + ", found " + describe(found));
  }

  Token expect(TokenKind kind, const std::string& what) {
    const Token t = peek();
    // The kind is checked before anything is consumed, so the error points at the offending token.
    if (t.kind != kind) failExpected(what, t);
    return consume();
  }

  // A binder name: a name or `_`.
  Token expectBinderName() {
    const Token t = peek();
    if (t.kind == TokenKind::Ident || t.kind == TokenKind::Hole) return consume();
    if (isReservedToken(t))
      fail(t.range.start, "the reserved word " + describe(t) + " cannot be used as a variable name");
    failExpected("a variable name", t);
  }
  Token expectDeclarationName(const std::string& where) {
    const Token t = peek();
    if (t.kind == TokenKind::Ident) return consume();
    if (isReservedToken(t))
      fail(t.range.start, "the reserved word " + describe(t) + " cannot be used as a declaration name");
    failExpected("a declaration name " + where, t);
  }
  static Name binderNameOf(const Token& t) { return t.kind == TokenKind::Hole ? Name("_") : Name(t.text); }

  // Closes a `{` (one `}`, possibly the first half of `}}`) or a `{{` (`}}`,
  // or two single braces). Returns the range of the closing text.
  Range expectCloseBrace(const Frame& f) {
    const Token t = peek();
    // A single brace accepts a whole '}' or half of a '}}', leaving the other half for the
    // construct outside.
    if (!f.doubleBrace) {
      if (t.kind == TokenKind::RBrace) return consume().range;
      if (t.kind == TokenKind::RBrace2) return consumeHalfBrace();
      failUnclosed("'}'", f.open, t);
    }
    if (t.kind == TokenKind::RBrace2 && !half_) return consume().range;
    // A double brace may be closed by two separate pieces. If '}}}' arrives as '}}' and '}', an
    // inner '{' takes the first half, and the enclosing '{{' is closed by the remaining half
    // joined with the last '}'.
    if (t.kind == TokenKind::RBrace) {
      const Range first = consume().range;
      const Token u = peek();
      if (u.kind == TokenKind::RBrace) return spanning(first, consume().range);
      // The second piece may itself be the first half of another '}}', whose remainder then closes
      // a further brace outside.
      if (u.kind == TokenKind::RBrace2) return spanning(first, consumeHalfBrace());
      failUnclosed("'}}'", f.open, u);
    }
    failUnclosed("'}}'", f.open, t);
  }

  // -- Frames and operands ---------------------------------------------------

  // Refuses the input once its open constructs and pending operators pass
  // twice the deepest expression the checker accepts: past that the
  // expression is refused anyway, and each level costs a frame here, so a
  // few megabytes of brackets must not take seconds and gigabytes first.
  void checkNesting(const Token& at) const {
    if (frames_.size() + ops_.size() > 2 * maxExpressionDepth) throwNestedTooDeeply(at.range.start);
  }

  // The returned reference points into frames_, so another push may invalidate it; callers finish
  // with it before they push again or let the engine run.
  Frame& pushFrame(FrameKind kind, const Token& open) {
    checkNesting(open);
    Frame f;
    f.kind = kind;
    f.open = open;
    // These heights already suit a frame whose first part is an expression; a frame that reads
    // binders first has them taken again by beginExpr.
    f.opBase = ops_.size();
    f.operandBase = operands_.size();
    frames_.push_back(std::move(f));
    return frames_.back();
  }
  Frame popFrame() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    return f;
  }
  // Starts a sub-expression of the top frame.
  void beginExpr() {
    // Taking the heights again walls off the enclosing expression: in 'a * (b + c)' the '+' cannot
    // cause the '*' outside the parenthesis to be reduced. The phase is left alone, so callers set
    // it themselves.
    Frame& f = frames_.back();
    f.opBase = ops_.size();
    f.operandBase = operands_.size();
    mode_ = Mode::Operand;
  }

  NodeId addNode(Range range, NodeData data) {
    // noNode marks an absent node, so the tree must stop growing before a real index could reach
    // that value.
    if (tree_.nodes.size() >= noNode - 1) fail(range.start, "the expression is too large");
    return tree_.add(range, std::move(data));
  }
  void pushOperand(NodeId node, Range extent) {
    operands_.push_back(Operand{node, extent});
    // A finished operand can be followed by an operator, an argument or the end of the expression,
    // and Operator mode handles these.
    mode_ = Mode::Operator;
  }
  // Pops an operand; a function-type domain (`(x : T)`, `{T}`, `@0 T`) is
  // only accepted where the caller says so (the left of `->`).
  Operand popOperand(bool allowDomain = false) {
    // Falling to the base would mean taking an operand of an enclosing construct. This points to a
    // mistake in the parser and not in the input, hence the developer error.
    if (operands_.size() <= frames_.back().operandBase) developerError("parser: operand stack underflow");
    Operand o = operands_.back();
    operands_.pop_back();
    if (!allowDomain && std::holds_alternative<Domain>(tree_[o.node].data))
      fail(o.extent.start, "a binder such as '(x : T)', '{x : T}' or '@0 T' can only stand directly before '->' "
                           "as the domain of a function type");
    return o;
  }

  // -- The engine ------------------------------------------------------------

  void run() {
    // Each step handles the next token or closes a construct. Frames pop down to the item's
    // outermost one, and popping that ends the loop.
    while (!frames_.empty()) {
      switch (mode_) {
      case Mode::Operand: stepOperand(); break;
      case Mode::Operator: stepOperator(); break;
      case Mode::Binders: stepBinders(); break;
      }
    }
  }

  void atom(NodeData data) {
    // The caller builds 'data' from the peeked token, so consuming it here loses nothing.
    const Token t = consume();
    pushOperand(addNode(t.range, std::move(data)), t.range);
  }

  void pushPrefix(PendingOp::Kind kind, int prec) {
    // Nothing is reduced first, unlike for a binary operator: a prefix begins an operand, so the
    // operators to its left still lack theirs. In 'a * -b' the '*' must wait for '-b'. The mode
    // stays Operand.
    const Token t = consume();
    PendingOp op;
    op.kind = kind;
    op.prec = prec;
    op.range = t.range;
    ops_.push_back(op);
    checkNesting(t);
  }

  void stepOperand() {
    const Token t = peek();
    switch (t.kind) {
    case TokenKind::Ident: return atom(Var{Name(t.text)});
    case TokenKind::Hole: return atom(Hole{Name("_")});
    case TokenKind::NamedHole: return atom(Hole{Name(t.text)});
    case TokenKind::Nat: return atom(NatLit{t.natValue});
    case TokenKind::Rat: return atom(RatLit{t.ratIndex});
    case TokenKind::KwTrue: return atom(BoolLit{true});
    case TokenKind::KwFalse: return atom(BoolLit{false});
    case TokenKind::KwNil: return atom(NilLit{});
    case TokenKind::KwUniverse: return atom(Universe{});
    case TokenKind::BuiltinName: return atom(BuiltinName{std::string(t.text)});
    case TokenKind::LParen: {
      // '()' needs this lookahead because a Paren frame would insist on an expression inside it.
      const Token next = peekSecond();
      if (next.kind == TokenKind::RParen) {
        consume();
        consume();
        const Range r = spanning(t.range, next.range);
        return pushOperand(addNode(r, UnitLit{}), r);
      }
      consume();
      // '(@0' commits to a named domain, so a name and ':' are required at once. A plain '(x : T)'
      // cannot be told from an annotated expression until after its ')', so that choice is left to
      // finishFrame.
      if (next.kind == TokenKind::Irrelevant) {
        consume();
        const Token name = expectBinderName();
        expect(TokenKind::Colon, "':' and the type of '" + std::string(name.text) + "'");
        Frame& f = pushFrame(FrameKind::ParenDomain, t);
        f.pending.visibility = ArgVisibility::Explicit;
        f.pending.irrelevant = true;
        f.pending.name = binderNameOf(name);
        return beginExpr();
      }
      pushFrame(FrameKind::Paren, t);
      return beginExpr();
    }
    case TokenKind::LBracket: {
      const Token next = peekSecond();
      // The empty vector is settled here, since the Vector frame expects an element after '[' and
      // after each comma.
      if (next.kind == TokenKind::RBracket) {
        consume();
        consume();
        const Range r = spanning(t.range, next.range);
        return pushOperand(addNode(r, VectorLit{}), r);
      }
      consume();
      pushFrame(FrameKind::Vector, t);
      return beginExpr();
    }
    case TokenKind::LBrace:
    case TokenKind::LBrace2: {
      // A brace where an operand is due opens a function domain, not an argument: arguments follow
      // an operand and are caught in stepOperator.
      consume();
      const bool irrelevant = peek().kind == TokenKind::Irrelevant;
      if (irrelevant) consume();
      const Token n = peek();
      // Both tokens are needed to decide: '{x : T}' names its binder, while in '{x}' or '{f x}'
      // the name already belongs to the type.
      const bool named = (n.kind == TokenKind::Ident || n.kind == TokenKind::Hole) &&
                         peekSecond().kind == TokenKind::Colon;
      Frame& f = pushFrame(named ? FrameKind::BraceNamedDomain : FrameKind::BraceDomain, t);
      f.doubleBrace = t.kind == TokenKind::LBrace2;
      f.pending.visibility = f.doubleBrace ? ArgVisibility::Instance : ArgVisibility::Implicit;
      f.pending.irrelevant = irrelevant;
      if (named) {
        f.pending.name = binderNameOf(consume());
        consume();  // ':'
      }
      return beginExpr();
    }
    case TokenKind::KwNot: return pushPrefix(PendingOp::Kind::Not, precNot);
    case TokenKind::Minus: return pushPrefix(PendingOp::Kind::Neg, precNeg);
    case TokenKind::Irrelevant: return pushPrefix(PendingOp::Kind::IrrelevantDomain, precIrrelevantDomain);
    case TokenKind::KwForall:
    case TokenKind::KwExists:
    case TokenKind::KwForeach:
    case TokenKind::KwForallT:
    case TokenKind::Backslash: {
      consume();
      Frame& f = pushFrame(FrameKind::Binding, t);
      // The keyword decides later which separators and which binder visibilities finishBinders
      // accepts.
      f.keyword = t.kind == TokenKind::KwForall    ? BinderKeyword::Forall
                  : t.kind == TokenKind::KwExists  ? BinderKeyword::Exists
                  : t.kind == TokenKind::KwForeach ? BinderKeyword::Foreach
                  : t.kind == TokenKind::KwForallT ? BinderKeyword::ForallT
                                                   : BinderKeyword::Lambda;
      f.phase = Phase::Binders;
      mode_ = Mode::Binders;
      return;
    }
    case TokenKind::KwLet: {
      consume();
      const Token name = expectBinderName();
      Frame& f = pushFrame(FrameKind::Let, t);
      f.pending.range = name.range;
      f.pending.name = binderNameOf(name);
      // Without ':' the pending binder gets no type, and parsing goes straight to the bound value.
      if (peek().kind == TokenKind::Colon) {
        consume();
        f.phase = Phase::Type;
      } else {
        expect(TokenKind::Equals, "'=' or ':' after the name bound by 'let'");
        f.phase = Phase::Bound;
      }
      return beginExpr();
    }
    case TokenKind::KwIf: {
      consume();
      pushFrame(FrameKind::If, t).phase = Phase::Main;
      return beginExpr();
    }
    default:
      failExpected("an expression", t);
    }
  }

  void stepOperator() {
    const Token t = peek();
    if (const OpInfo* info = findBinaryOperator(t.kind)) {
      consume();
      // Operators on the left that bind tighter take their operands before this one is pushed: in
      // 'a * b + c' the '+' turns 'a * b' into one operand first.
      reduceBefore(info->prec, info->assoc);
      PendingOp op;
      op.kind = PendingOp::Kind::Binary;
      op.op = info->op;
      op.prec = info->prec;
      op.assoc = info->assoc;
      op.range = t.range;
      // Tested after the reduction, so in 'a < b + c <= d' the '+' is already gone and '<=' sees
      // '<' on top. The base check keeps a comparison outside a parenthesis from being continued
      // inside it, and the kind check rejects a prefix in between, as in 'a == not b == c'.
      op.chained = info->assoc == Assoc::Chain && ops_.size() > frames_.back().opBase &&
                   ops_.back().kind == PendingOp::Kind::Binary && ops_.back().assoc == Assoc::Chain;
      ops_.push_back(op);
      checkNesting(t);
      mode_ = Mode::Operand;
      return;
    }
    if (startsArgument(t.kind)) {
      // The token is not consumed: the application is pushed as an invisible operator and the
      // token is then read as its right operand.
      pushApp(ArgVisibility::Explicit);
      return;
    }
    if (t.kind == TokenKind::LBrace || t.kind == TokenKind::LBrace2) {
      consume();
      // The application must be pushed before the frame, so that it lies below the frame's base
      // and waits there until the braces close.
      pushApp(t.kind == TokenKind::LBrace ? ArgVisibility::Implicit : ArgVisibility::Instance);
      pushFrame(FrameKind::BraceArg, t).doubleBrace = t.kind == TokenKind::LBrace2;
      beginExpr();
      return;
    }
    // No operator and no argument, so the expression stops here. The token stays unconsumed, and
    // the frame decides whether it is the separator or closer it needs.
    endExpr(t);
  }

  void pushApp(ArgVisibility visibility) {
    // Reducing an earlier application first makes 'f x y' apply 'f x' to 'y'. It leaves looser
    // operators waiting, so in 'a + f x' the '+' is untouched.
    reduceBefore(precApp, Assoc::Left);
    PendingOp op;
    op.kind = PendingOp::Kind::App;
    op.prec = precApp;
    op.assoc = Assoc::Left;
    op.visibility = visibility;
    ops_.push_back(op);
    checkNesting(peek());
    mode_ = Mode::Operand;
  }

  // Reduces the pending operators that bind tighter than an incoming one.
  void reduceBefore(int prec, Assoc assoc) {
    while (ops_.size() > frames_.back().opBase) {
      const PendingOp& top = ops_.back();
      // On equal precedence a left-associative operator reduces, giving '(a - b) - c'. A
      // right-associative one leaves the earlier operator waiting, giving 'a ^ (b ^ c)', and a
      // comparison leaves it too, so that the whole chain can be gathered later.
      const bool reduce = top.prec > prec || (top.prec == prec && assoc == Assoc::Left);
      if (!reduce) break;
      // The flag tells a waiting '@0' that '->' really follows; from any other operator, or at the
      // end of an expression, it is an error.
      reduceTop(prec == precArrow);
    }
  }

  void reduceTop(bool beforeArrow) {
    // Copied, since pop_back destroys the element.
    const PendingOp op = ops_.back();
    ops_.pop_back();
    switch (op.kind) {
    case PendingOp::Kind::Not:
    case PendingOp::Kind::Neg: {
      const Operand x = popOperand();
      const Range r = spanning(op.range, x.extent);
      const PrefixOp p = op.kind == PendingOp::Kind::Not ? PrefixOp::Not : PrefixOp::Neg;
      pushOperand(addNode(r, Prefix{p, op.range, x.node}), r);
      return;
    }
    case PendingOp::Kind::IrrelevantDomain: {
      const Operand x = popOperand();
      if (!beforeArrow)
        fail(op.range.start, "'@0' must mark the domain of a function type, as in '@0 T -> U'");
      const Range r = spanning(op.range, x.extent);
      Surface::Binder b;
      b.range = r;
      // The binder gets no name here, since '@0 T -> U' marks the domain without naming a
      // variable.
      b.irrelevant = true;
      b.type = x.node;
      pushOperand(addNode(r, Domain{b}), r);
      return;
    }
    case PendingOp::Kind::App: {
      // The stack yields the right operand first, so the argument comes off before the function.
      const Operand arg = popOperand();
      const Operand fun = popOperand();
      const Range r = spanning(fun.extent, arg.extent);
      Surface::Arg a{arg.extent, op.visibility, arg.node};
      if (auto* app = std::get_if<App>(&tree_[fun.node].data)) {
        // Left-nested and parenthesised applications are merged in place.
        app->args.push_back(a);
        // The existing node now covers one more argument, so its range must grow with it; for '(f
        // x) y' it then starts at the parenthesis.
        tree_[fun.node].range = r;
        pushOperand(fun.node, r);
      } else {
        pushOperand(addNode(r, App{fun.node, {a}}), r);
      }
      return;
    }
    case PendingOp::Kind::Binary:
      break;
    }
    if (op.assoc == Assoc::Chain) {
      std::vector<PendingOp> chain{op};
      // The flag says that the comparison below belongs to the same chain, so the loop stops at
      // the first one, which has it unset.
      while (chain.back().chained) {
        chain.push_back(ops_.back());
        ops_.pop_back();
      }
      std::reverse(chain.begin(), chain.end());
      Chain c;
      // A chain of n comparisons has n + 1 operands: 'a < b <= c' gives two operators and three
      // operands.
      c.operands.resize(chain.size() + 1);
      Range last, first;
      // Operands come off right to left, so the list is filled from the back: c, b, then a. 'last'
      // is taken from the first one popped and 'first' ends on the leftmost, which gives the span
      // of the chain.
      for (std::size_t i = c.operands.size(); i-- > 0;) {
        const Operand o = popOperand();
        c.operands[i] = o.node;
        if (i == c.operands.size() - 1) last = o.extent;
        first = o.extent;
      }
      for (const PendingOp& p : chain) {
        c.ops.push_back(p.op);
        c.opRanges.push_back(p.range);
      }
      const Range r = spanning(first, last);
      pushOperand(addNode(r, std::move(c)), r);
      return;
    }
    const Operand rhs = popOperand();
    // The left side of '->' is the one place where a binder such as '(x : T)' is accepted; under
    // another operator popOperand refuses it.
    const Operand lhs = popOperand(op.op == BinOp::Arrow);
    const Range r = spanning(lhs.extent, rhs.extent);
    pushOperand(addNode(r, BinaryOp{op.op, op.range, lhs.node, rhs.node}), r);
  }

  // The top frame's sub-expression ends before `t`.
  void endExpr(const Token& t) {
    while (ops_.size() > frames_.back().opBase) reduceTop(false);
    // With its operators reduced, a well-formed sub-expression leaves exactly one operand above
    // the base.
    if (operands_.size() != frames_.back().operandBase + 1) developerError("parser: unbalanced operand stack");
    const Operand r = popOperand();
    finishFrame(r, t);
  }

  // Ends a frame that produces an operand for the enclosing expression.
  void completeWith(NodeId node, Range extent) {
    // The frame goes first, so the operand lands in the enclosing expression. References to the
    // popped frame are dead from here on, which is why callers return immediately.
    popFrame();
    pushOperand(node, extent);
  }

  void requireArrowAfterDomain(const Frame& f) {
    // Checked right after the closer, so the error can point at the opening bracket and explain
    // the form.
    if (peek().kind != TokenKind::Arrow)
      fail(f.open.range.start,
           f.kind == FrameKind::BraceDomain
               ? "an implicit or instance type in braces must be followed by '->' (as the domain of a function "
                 "type); an implicit argument must follow a function"
               : "expected '->' after the binder of a function type, found " + describe(peek()));
  }

  void finishTop(const Token& t) {
    // Tested before the general check, because a '=' after a signature gets a more helpful message
    // than 'unexpected'.
    if (t.kind == TokenKind::Equals && frames_.back().kind == FrameKind::Signature) signatureEquals(t);
    if (t.kind != TokenKind::EndOfInput) fail(t.range.start, unexpected(t));
  }

  // A '=' after a complete signature: the definition was written on the
  // signature's line, or on an indented line (one that starts with the
  // signature's name), which continues the signature. The failure of an
  // indented definition points at the line that should start in column 1.
  [[noreturn]] void signatureEquals(const Token& t) const {
    const Frame& f = frames_.back();
    std::size_t k = pos_;
    while (k > 0 && lexed_.tokens[k - 1].range.start.posLine == t.range.start.posLine) --k;
    const Token& lineStart = lexed_.tokens[k];
    // The first condition requires the '=' to be on a later line than the signature's name, and
    // the others that this line begins with the same name, as in 'f : T' followed by an indented
    // 'f = e'. Otherwise the error points at the '=' itself.
    if (t.range.start.posLine != f.nameRange.start.posLine && lineStart.kind == TokenKind::Ident &&
        lineStart.text == f.name)
      fail(lineStart.range.start, "this line is indented, so it continues the signature of '" + f.name +
                                      "' above: start the definition in column 1");
    fail(t.range.start, "unexpected '=' in the signature of '" + f.name +
                            "': the definition goes on a line of its own, starting in column 1");
  }

  void finishFrame(const Operand& r, const Token& t) {
    // This reference holds until the frame is popped or another is pushed; adding nodes to the
    // tree does not disturb it.
    Frame& f = frames_.back();
    switch (f.kind) {
    case FrameKind::Signature: {
      finishTop(t);
      result_.kind = ItemResult::Kind::Signature;
      result_.signature = Signature{spanning(f.nameRange, r.extent), f.name, f.nameRange, r.node};
      popFrame();
      return;
    }
    case FrameKind::Definition: {
      finishTop(t);
      result_.kind = ItemResult::Kind::Definition;
      result_.definition = Definition{spanning(f.nameRange, r.extent), f.name, f.nameRange, f.binders, r.node};
      popFrame();
      return;
    }
    case FrameKind::TypeSynonym: {
      finishTop(t);
      result_.kind = ItemResult::Kind::TypeSynonym;
      result_.typeSynonym = TypeSynonym{spanning(f.open.range, r.extent), f.name, f.nameRange, f.binders, r.node};
      popFrame();
      return;
    }
    case FrameKind::TopExpr: {
      if (t.kind != TokenKind::EndOfInput) fail(t.range.start, unexpected(t));
      result_.kind = ItemResult::Kind::Expr;
      result_.expr = r.node;
      popFrame();
      return;
    }
    case FrameKind::Paren: {
      if (f.phase == Phase::Main) {
        if (t.kind == TokenKind::RParen) {
          // Plain parentheses create no node: the inner node is passed on with a wider extent.
          const Range whole = spanning(f.open.range, consume().range);
          return completeWith(r.node, whole);
        }
        if (t.kind == TokenKind::Colon) {
          consume();
          f.first = r;
          f.phase = Phase::AnnType;
          return beginExpr();
        }
        failUnclosed("')'", f.open, t);
      }
      if (t.kind != TokenKind::RParen) failUnclosed("')'", f.open, t);
      const Range whole = spanning(f.open.range, consume().range);
      const NodeData& annotated = tree_[f.first.node].data;
      // Equal extent and range mean that the name has no parentheses of its own, so '((x) : T)'
      // does not count as a binder. Of the holes, '_' alone can stand for a variable name.
      const bool bareName = f.first.extent == tree_[f.first.node].range &&
                            (std::holds_alternative<Var>(annotated) ||
                             (std::holds_alternative<Hole>(annotated) && std::get<Hole>(annotated).name == "_"));
      // Here '(x : T)' gets its meaning: before '->' it is the domain of a function type, anywhere
      // else an expression annotated with its type.
      if (bareName && peek().kind == TokenKind::Arrow) {
        Surface::Binder b;
        b.range = whole;
        b.name = std::holds_alternative<Var>(annotated) ? std::get<Var>(annotated).name : Name("_");
        b.type = r.node;
        return completeWith(addNode(whole, Domain{b}), whole);
      }
      return completeWith(addNode(whole, Surface::Annotation{f.first.node, r.node}), whole);
    }
    case FrameKind::ParenDomain: {
      if (t.kind != TokenKind::RParen) failUnclosed("')'", f.open, t);
      const Range whole = spanning(f.open.range, consume().range);
      requireArrowAfterDomain(f);
      Surface::Binder b = f.pending;
      b.range = whole;
      b.type = r.node;
      return completeWith(addNode(whole, Domain{b}), whole);
    }
    case FrameKind::Vector: {
      if (t.kind == TokenKind::Comma) {
        consume();
        f.elements.push_back(r.node);
        // An element must follow the comma, so a trailing comma before ']' fails as a missing
        // expression.
        return beginExpr();
      }
      if (t.kind != TokenKind::RBracket) failUnclosed("',' or ']'", f.open, t);
      const Range whole = spanning(f.open.range, consume().range);
      f.elements.push_back(r.node);
      const NodeId node = addNode(whole, VectorLit{std::move(f.elements)});
      return completeWith(node, whole);
    }
    case FrameKind::BraceDomain:
    case FrameKind::BraceNamedDomain: {
      const Range whole = spanning(f.open.range, expectCloseBrace(f));
      requireArrowAfterDomain(f);
      Surface::Binder b = f.pending;
      b.range = whole;
      b.type = r.node;
      return completeWith(addNode(whole, Domain{b}), whole);
    }
    case FrameKind::BraceArg: {
      const Range whole = spanning(f.open.range, expectCloseBrace(f));
      // The visibility is already on the application waiting below, so the inner node is passed on
      // as it is.
      return completeWith(r.node, whole);
    }
    case FrameKind::BinderType: {
      Range close;
      if (f.open.kind == TokenKind::LParen) {
        if (t.kind != TokenKind::RParen) failUnclosed("')'", f.open, t);
        close = consume().range;
      } else {
        close = expectCloseBrace(f);
      }
      // Copied before popFrame, after which 'f' no longer refers to a live frame.
      Surface::Binder b = f.pending;
      b.range = spanning(f.open.range, close);
      b.type = r.node;
      popFrame();
      // The result is a binder and not an operand, so it goes to the list of the frame below, and
      // Binders mode resumes for the next variable or the end of the list.
      frames_.back().binders.push_back(b);
      mode_ = Mode::Binders;
      return;
    }
    case FrameKind::Binding:
      return finishBinding(f, r, t);
    case FrameKind::Let: {
      if (f.phase == Phase::Type) {
        if (t.kind != TokenKind::Equals) failExpected("'=' after the type of the name bound by 'let'", t);
        consume();
        f.pending.type = r.node;
        f.phase = Phase::Bound;
        return beginExpr();
      }
      if (f.phase == Phase::Bound) {
        if (t.kind != TokenKind::KwIn) failExpected("'in' after the value bound by 'let'", t);
        consume();
        f.first = r;
        f.phase = Phase::Body;
        return beginExpr();
      }
      // A 'let' has no closer, so 't' is left unconsumed and the enclosing frame sees it next: in
      // '(let x = a in b)' the ')' ends the body here and then closes the parenthesis.
      const Range whole = spanning(f.open.range, r.extent);
      return completeWith(addNode(whole, Let{f.pending, f.first.node, r.node}), whole);
    }
    case FrameKind::If: {
      if (f.phase == Phase::Main) {
        if (t.kind != TokenKind::KwThen) failExpected("'then' after the condition of 'if'", t);
        consume();
        f.first = r;
        f.phase = Phase::Then;
        return beginExpr();
      }
      if (f.phase == Phase::Then) {
        if (t.kind != TokenKind::KwElse) failExpected("'else' after the 'then' branch of 'if'", t);
        consume();
        f.second = r;
        f.phase = Phase::Else;
        return beginExpr();
      }
      const Range whole = spanning(f.open.range, r.extent);
      return completeWith(addNode(whole, If{f.first.node, f.second.node, r.node}), whole);
    }
    }
  }

  void finishBinding(Frame& f, const Operand& r, const Token& t) {
    switch (f.phase) {
    case Phase::Type: {
      // In 'forall x y : T . e' both variables receive the same type node; the type is parsed once
      // and not copied.
      for (Surface::Binder& b : f.binders) b.type = r.node;
      // 'foreach' takes no container, so an 'in' after its type falls through to the error for the
      // missing '.'.
      if (t.kind == TokenKind::KwIn && f.keyword != BinderKeyword::Foreach) {
        consume();
        f.phase = Phase::Container;
        return beginExpr();
      }
      if (t.kind != TokenKind::Dot) failExpected("'.' after the type of the quantified variables", t);
      consume();
      f.phase = Phase::Body;
      return beginExpr();
    }
    case Phase::Container: {
      if (t.kind != TokenKind::Dot) failExpected("'.' after the container quantified over", t);
      consume();
      f.container = r.node;
      f.phase = Phase::Body;
      return beginExpr();
    }
    default: {
      const Range whole = spanning(f.open.range, r.extent);
      // The container keeps its noNode default unless the Container phase filled it.
      BinderForm form{f.keyword, f.open.range, std::move(f.binders), f.container, r.node};
      return completeWith(addNode(whole, std::move(form)), whole);
    }
    }
  }

  // -- Surface::Binder lists ----------------------------------------------------------

  void stepBinders() {
    Frame& f = frames_.back();
    const Token t = peek();
    switch (t.kind) {
    case TokenKind::Ident:
    case TokenKind::Hole: {
      consume();
      Surface::Binder b;
      b.range = t.range;
      b.name = binderNameOf(t);
      // A bare name may still receive a type later, if the list of a quantifier ends in ':'.
      f.binders.push_back(b);
      return;
    }
    case TokenKind::Irrelevant: {
      consume();
      const Token name = expectBinderName();
      Surface::Binder b;
      b.range = spanning(t.range, name.range);
      b.irrelevant = true;
      b.name = binderNameOf(name);
      frames_.back().binders.push_back(b);
      return;
    }
    case TokenKind::LParen:
    case TokenKind::LBrace:
    case TokenKind::LBrace2: {
      consume();
      Surface::Binder b;
      b.visibility = t.kind == TokenKind::LParen   ? ArgVisibility::Explicit
                     : t.kind == TokenKind::LBrace ? ArgVisibility::Implicit
                                                   : ArgVisibility::Instance;
      if (peek().kind == TokenKind::Irrelevant) {
        consume();
        b.irrelevant = true;
      }
      b.name = binderNameOf(expectBinderName());
      if (peek().kind == TokenKind::Colon) {
        consume();
        Frame& bt = pushFrame(FrameKind::BinderType, t);
        bt.doubleBrace = t.kind == TokenKind::LBrace2;
        bt.pending = b;
        return beginExpr();
      }
      // '{x}' and '{{x}}' may leave the type out, but '(x)' may not.
      if (t.kind == TokenKind::LParen) failExpected("':' and the type of '" + *b.name + "'", peek());
      // expectCloseBrace reads just the opening token and the brace style, so a temporary frame
      // serves; nothing is pushed, as there is no sub-expression to run.
      Frame probe;
      probe.open = t;
      probe.doubleBrace = t.kind == TokenKind::LBrace2;
      b.range = spanning(t.range, expectCloseBrace(probe));
      frames_.back().binders.push_back(b);
      return;
    }
    default:
      // 'in' is let through because it properly ends a list, as in 'forall x in xs . e';
      // finishBinders decides whether it fits.
      if (isReservedToken(t) && t.kind != TokenKind::KwIn)
        fail(t.range.start, "the reserved word " + describe(t) + " cannot be used as a variable name");
      return finishBinders(t);
    }
  }

  void failMissingNames(const Frame& f) {
    throwParseError(MissingVariableNames{Provenance{f.open.range, module_}, std::string(f.open.text)});
  }

  void finishBinders(const Token& t) {
    Frame& f = frames_.back();
    // A definition or synonym may have no arguments at all, while the binder forms below need at
    // least one.
    if (f.kind == FrameKind::Definition || f.kind == FrameKind::TypeSynonym) {
      if (t.kind != TokenKind::Equals)
        failExpected(f.binders.empty() ? "':' or '=' after the name '" + f.name + "'"
                                       : "'=' after the arguments of '" + f.name + "'",
                     t);
      consume();
      f.phase = Phase::Body;
      return beginExpr();
    }
    // A binder form.
    if (f.binders.empty()) failMissingNames(f);
    const std::string word(f.open.text);
    switch (f.keyword) {
    case BinderKeyword::Lambda:
      if (t.kind != TokenKind::Arrow) failExpected("'->' after the variables of '\\'", t);
      break;
    case BinderKeyword::ForallT:
      if (t.kind != TokenKind::Dot) failExpected("'.' after the variables of 'forallT'", t);
      break;
    case BinderKeyword::Forall:
    case BinderKeyword::Exists:
    case BinderKeyword::Foreach: {
      // This restriction covers these three quantifiers; '\' and 'forallT' reach their bodies with
      // implicit or instance variables as well.
      for (const Surface::Binder& b : f.binders)
        if (b.visibility != ArgVisibility::Explicit)
          fail(b.range.start, "the variables of '" + word + "' are explicit: write 'x' or '(x : T)'");
      if (t.kind == TokenKind::Colon) {
        // The type after ':' is later written to every binder, so a variable typed in parentheses
        // would have its own type overwritten.
        for (const Surface::Binder& b : f.binders)
          if (b.type != noNode)
            fail(b.range.start, "'" + word + " x : T .' gives the type of bare variables only; write the "
                                "type of every variable either way");
        consume();
        f.phase = Phase::Type;
        return beginExpr();
      }
      if (t.kind == TokenKind::KwIn && f.keyword != BinderKeyword::Foreach) {
        consume();
        f.phase = Phase::Container;
        return beginExpr();
      }
      if (t.kind != TokenKind::Dot)
        failExpected(f.keyword == BinderKeyword::Foreach ? "'.' or ':' after the variables of 'foreach'"
                                                         : "'.', ':' or 'in' after the variables of '" + word + "'",
                     t);
      break;
    }
    }
    // Reached by the paths without a type or container; it consumes the '->' of a lambda or the
    // '.' of the other forms.
    consume();
    f.phase = Phase::Body;
    beginExpr();
  }

  // -- Annotations -------------------------------------------------------------

  std::string sourceSlice(const Token& first, const Token& last) const {
    // Token texts are views into the source, so the pointers from the first to the last token give
    // the text as written, spacing included. If they do not lie in source_ in order, the first
    // token's text is returned instead.
    const char* begin = first.text.data();
    const char* end = last.text.data() + last.text.size();
    if (begin < source_.data() || end > source_.data() + source_.size() || end < begin) return std::string(first.text);
    return std::string(begin, end);
  }

  void parseAnnotation() {
    // Annotations are read by a plain loop without frames: option values are kept as source text
    // and are not parsed as expressions.
    const Token at = consume();
    AnnotationItem item;
    item.name = std::string(at.text.substr(1));
    item.nameRange = at.range;
    if (std::find(std::begin(knownAnnotations), std::end(knownAnnotations), item.name) == std::end(knownAnnotations))
      throwParseError(UnknownSymbol{Provenance{at.range, module_}, std::string(at.text)});
    Token last = at;
    if (peek().kind == TokenKind::LParen) {
      const Token open = consume();
      for (;;) {
        const Token name = peek();
        // Tokens of other kinds pass, so a reserved word can name an option. An empty '()' or a
        // comma before ')' is refused, because a name is due at both places.
        if (name.kind == TokenKind::EndOfInput || name.kind == TokenKind::RParen || name.kind == TokenKind::Comma ||
            name.kind == TokenKind::Equals)
          failExpected("an option name", name);
        consume();
        AnnotationOption option;
        option.name = std::string(name.text);
        option.nameRange = name.range;
        const Token eq = expect(TokenKind::Equals, "'=' after the option '" + option.name + "'");
        std::optional<Token> firstValue, lastValue;
        std::size_t depth = 0;
        for (;;) {
          const Token v = peek();
          if (v.kind == TokenKind::EndOfInput) failUnclosed("')'", open, v);
          // Separators count outside nested parentheses only: in '(a = g(1, 2), b = 3)' the value
          // of 'a' is 'g(1, 2)'. Stopping on ')' at depth 0 also keeps the decrement below from
          // wrapping around.
          if (depth == 0 && (v.kind == TokenKind::Comma || v.kind == TokenKind::RParen)) break;
          if (v.kind == TokenKind::LParen) ++depth;
          if (v.kind == TokenKind::RParen) --depth;
          if (!firstValue) firstValue = v;
          lastValue = consume();
        }
        if (firstValue) {
          option.value = sourceSlice(*firstValue, *lastValue);
          option.valueRange = spanning(firstValue->range, lastValue->range);
        } else {
          // With nothing after '=', the value stays empty and the '=' itself serves as its
          // position.
          option.valueRange = eq.range;
        }
        item.options.push_back(std::move(option));
        // The loop above stopped at a comma or ')', so this is one of the two: a comma leads to
        // another option, ')' ends the list.
        const Token sep = consume();
        if (sep.kind == TokenKind::RParen) {
          last = sep;
          break;
        }
      }
    }
    const Token after = peek();
    // Anything left in the item would otherwise be dropped silently.
    if (after.kind != TokenKind::EndOfInput)
      fail(after.range.start, "an annotation stands on its own line: expected a new line after '" +
                                  sourceSlice(at, last) + "', found " + describe(after));
    item.range = spanning(at.range, last.range);
    item.text = sourceSlice(at, last);
    result_.kind = ItemResult::Kind::Annotation;
    result_.annotation = std::move(item);
  }
};

bool hasResourceAnnotation(const std::vector<AnnotationItem>& annotations) {
  return std::any_of(annotations.begin(), annotations.end(),
                     [](const AnnotationItem& a) { return isResourceAnnotationName(a.name); });
}

} // namespace

bool isResourceAnnotationName(std::string_view name) {
  // The other known annotations, 'property' and 'noinline', do not count, so they do not change
  // how parseProg pairs a signature with the definition after it.
  return name == "network" || name == "dataset" || name == "parameter" || name == "postulate";
}

Prog parseProg(std::string_view source, Lexer::LexedSource lexed, Module module) {
  // Shared ownership, because each declaration keeps the tree alive for its own nodes.
  auto tree = std::make_shared<Tree>();
  tree->nodes.reserve(lexed.tokens.size());
  Parser parser(source, lexed, module, *tree);
  std::vector<ItemResult> items;
  std::vector<std::pair<NodeId, NodeId>> itemNodes;  // the nodes each item added
  for (const Layout::Item& item : Layout::resolveLayout(lexed.tokens)) {
    // Items are parsed one after another, so the nodes an item adds form one contiguous run from
    // 'before' up to the size afterwards.
    const auto before = static_cast<NodeId>(tree->nodes.size());
    items.push_back(parser.parseItem(item, false));
    itemNodes.emplace_back(before, static_cast<NodeId>(tree->nodes.size()));
  }

  Prog prog;
  // Annotations wait here until a declaration claims them, so several lines of them can precede
  // one declaration.
  std::vector<AnnotationItem> pending;
  for (std::size_t i = 0; i < items.size(); ++i) {
    ItemResult& item = items[i];
    Surface::Decl decl;
    decl.tree = tree;
    decl.firstNode = itemNodes[i].first;
    decl.endNode = itemNodes[i].second;
    switch (item.kind) {
    case ItemResult::Kind::Annotation:
      pending.push_back(std::move(item.annotation));
      continue;
    case ItemResult::Kind::Signature: {
      decl.annotations = std::move(pending);
      decl.signature = std::move(item.signature);
      // A following definition belongs to the signature unless the signature
      // is a resource and the definition is of another name (then it is a
      // declaration of its own).
      if (i + 1 < items.size() && items[i + 1].kind == ItemResult::Kind::Definition &&
          (items[i + 1].definition.name == decl.signature->name || !hasResourceAnnotation(decl.annotations))) {
        // An annotation between the two prevents the pairing, since then it and not the definition
        // is the next item. An ordinary signature is also paired with a definition of a different
        // name.
        decl.definition = std::move(items[i + 1].definition);
        ++i;
        // Advancing i keeps the definition from being handled twice, and the range is widened to
        // include it: signature nodes 10 to 14 and definition nodes 14 to 20 become 10 to 20, the
        // end being exclusive.
        decl.endNode = itemNodes[i].second;
      }
      break;
    }
    case ItemResult::Kind::Definition:
      decl.annotations = std::move(pending);
      decl.definition = std::move(item.definition);
      break;
    case ItemResult::Kind::TypeSynonym:
      decl.annotations = std::move(pending);
      decl.typeSynonym = std::move(item.typeSynonym);
      break;
    case ItemResult::Kind::Expr:
      // parseItem produces this kind when it is called for a lone expression, and parseProg does
      // not call it that way.
      developerError("parser: an expression item in a program");
    }
    // A moved-from vector has unspecified contents, so it is cleared before the next annotations
    // are collected.
    pending.clear();
    prog.decls.push_back(std::move(decl));
  }
  // Annotations at the end of the text have no declaration to join; they are kept as one that
  // holds nothing else.
  if (!pending.empty()) {
    Surface::Decl decl;
    decl.tree = tree;
    decl.annotations = std::move(pending);
    prog.decls.push_back(std::move(decl));
  }
  // A `RatLit` holds its token's index, so the tree takes the lexer's
  // values as they are.
  tree->rationals = std::move(lexed.rationals);
  return prog;
}

ExprText parseExpr(std::string_view source, Lexer::LexedSource lexed, Module module) {
  auto tree = std::make_shared<Tree>();
  tree->nodes.reserve(lexed.tokens.size());
  Parser parser(source, lexed, module, *tree);
  // The whole text is one item: an expression on its own has no top-level
  // items to separate, so a line starting in column 1 continues it.
  const std::size_t count = lexed.tokens.size() - 1;
  // The last token marks the end of the input and is not counted, so zero means that no expression
  // was written. The check must come first, because parseItem needs a non-empty item.
  if (count == 0)
    throwRawParseError(lexed.tokens.back().range.start, "expected an expression, found the end of the input");
  ItemResult r = parser.parseItem(Layout::Item{0, count}, true);
  tree->rationals = std::move(lexed.rationals);
  return ExprText{std::move(tree), r.expr};
}

} // namespace Torvane::Syntax::Parser
