/*
 * Turns condition text into a tree of shared, constant nodes and evaluates such trees against step
 * results. parse_condition trims the text, cuts it into tokens that are views into that text, and
 * hands them to a parser that descends from OR through AND and NOT to single tests; text that does
 * not parse gives null. Evaluation is three-valued: a return code or abend test with no result to
 * weigh gives no answer, NOT passes that on, and AND and OR do so unless one side settles the
 * matter. Nodes are destroyed through a per-thread list, so a deep tree does not exhaust the
 * stack.
 */
#include "tarnwick/conditions/cond_logic.hpp"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "tarnwick/support/integers.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// StepResults read through the lookup interface.
class MapLookup final : public StepResultLookup {
public:
    // Keeps only a reference, so the results must outlive the lookup; evaluate makes it as a
    // temporary for one call.
    explicit MapLookup(const StepResults& results) : results_(results) {}
    // Two kinds of absence come back: a null pointer when the key has no entry, and a pointer to
    // an empty optional when the entry holds no result. RunCondition tells them apart,
    // named_result does not.
    const std::optional<StepResult>* find(const std::string& key) const override { return results_.find(key); }
    std::size_t size() const override { return results_.size(); }
    const std::optional<StepResult>& value_at(std::size_t i) const override { return results_.entry(i).second; }

private:
    const StepResults& results_;
};

// The children of the nodes being destroyed on this thread, released one
// after another by the outermost destructor.
struct ChildRelease {
    // True while the outermost release_children call on this thread is draining the list; calls
    // nested inside it only add to the list.
    bool running = false;
    std::vector<ConditionPtr> pending;
};

// Takes the children of a node under destruction (its const fields no longer
// bind) and releases them, and theirs, without recursion.
void release_children(std::initializer_list<const ConditionPtr*> children) {
    // One list per thread, because the destructor of a child calls this function again and has to
    // find the list that the outer call is draining.
    thread_local ChildRelease release;
    for (const ConditionPtr* child : children)
        if (*child) release.pending.push_back(std::move(const_cast<ConditionPtr&>(*child)));
    // A nested call stops here. Draining in this place too would bring back one level of recursion
    // for each level of the tree.
    if (release.running) return;
    release.running = true;
    while (!release.pending.empty()) {
        // The node is moved out and popped before it is reset, since its destructor may push its
        // own children onto pending. Popping afterwards would remove one of those children
        // instead.
        ConditionPtr node = std::move(release.pending.back());
        release.pending.pop_back();
        node.reset();  // a last owner's destructor only hands its children over
    }
    release.running = false;
}

// Runs while the fields are being initialised, so a node with a null child is never constructed.
// Evaluation, comparison and printing rely on this and dereference children without a check.
ConditionPtr require_node(ConditionPtr node, const char* field) {
    if (!node) throw std::invalid_argument(std::string("condition node field '") + field + "' must not be null");
    return node;
}

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

std::optional<bool> ConditionNode::evaluate(const StepResults& step_results) const {
    return evaluate_with(MapLookup(step_results));
}

// The key is made from step_name, not from the moved-from parameter, so step_name has to be
// initialised first. step_name keeps its spelling for printing, while the key is upper-cased for
// lookups and stays empty when there is no name.
StepCondition::StepCondition(ConditionKind kind, std::optional<std::string> name)
    : ConditionNode(kind), step_name(std::move(name)), key_(step_name ? text::upper(*step_name) : std::string()) {}

// Merges a missing entry and an entry without a result into null, so return code and abend tests
// give no answer in both cases.
const StepResult* StepCondition::named_result(const StepResultLookup& step_results) const {
    const std::optional<StepResult>* value = step_results.find(key_);
    return value && *value ? &**value : nullptr;
}

ReturnCodeCondition::ReturnCodeCondition(std::optional<std::string> name, std::string op_word, std::int64_t value_)
    : StepCondition(ConditionKind::ReturnCode, std::move(name)), op(std::move(op_word)), value(value_) {
    static const std::pair<std::string_view, Comparison> WORDS[] = {
        {"EQ", Comparison::EQ}, {"NE", Comparison::NE}, {"LT", Comparison::LT},
        {"GT", Comparison::GT}, {"LE", Comparison::LE}, {"GE", Comparison::GE},
    };
    // Only the six upper-case words match. A symbol such as "=" or a lower-case "eq" leaves the
    // comparison Unknown, and the condition then never gives an answer. The parser passes only
    // words taken from the values of OP_MAP, which all match.
    comparison_ = Comparison::Unknown;
    for (const auto& [word, comparison] : WORDS)
        if (op == word) comparison_ = comparison;
}

std::optional<bool> ReturnCodeCondition::evaluate_with(const StepResultLookup& step_results) const {
    // Stays empty until a result is seen, which keeps "no result" apart from a return code of 0.
    std::optional<std::int64_t> rc;
    if (is_qualified()) {
        if (const StepResult* result = named_result(step_results)) rc = result->rc;
    } else {
        // The highest return code of the steps that have a result.
        for (std::size_t i = 0; i < step_results.size(); ++i)
            if (const auto& result = step_results.value_at(i)) rc = std::max<std::int64_t>(rc.value_or(result->rc), result->rc);
    }
    if (!rc) return std::nullopt;
    switch (comparison_) {
        case Comparison::EQ: return *rc == value;
        case Comparison::NE: return *rc != value;
        case Comparison::LT: return *rc < value;
        case Comparison::GT: return *rc > value;
        case Comparison::LE: return *rc <= value;
        case Comparison::GE: return *rc >= value;
        case Comparison::Unknown: break;
    }
    return std::nullopt;
}

// The cast is unchecked, so `other` must already be known to be a ReturnCodeCondition. The
// operator is compared as its word, not as the decoded comparison.
bool ReturnCodeCondition::same_fields(const ConditionNode& other) const {
    const auto& o = static_cast<const ReturnCodeCondition&>(other);
    return same_step(o) && op == o.op && value == o.value;
}

std::string ReturnCodeCondition::to_string() const {
    return "ReturnCodeCondition(step_name=" + repr(step_name) + ", operator=" + repr(op) +
           ", value=" + std::to_string(value) + ")";
}

AbendCondition::AbendCondition(std::optional<std::string> name) : StepCondition(ConditionKind::Abend, std::move(name)) {}

std::optional<bool> AbendCondition::evaluate_with(const StepResultLookup& step_results) const {
    if (is_qualified()) {
        if (const StepResult* result = named_result(step_results)) return result->abended;
        return std::nullopt;
    }
    // Any step with a result that abended.
    std::optional<bool> abended;
    // The first result turns "no answer" into its own flag and later ones are or-ed in: none,
    // false, true gives true, while entries that all lack a result leave it empty.
    for (std::size_t i = 0; i < step_results.size(); ++i)
        if (const auto& result = step_results.value_at(i)) abended = abended.value_or(false) || result->abended;
    return abended;
}

bool AbendCondition::same_fields(const ConditionNode& other) const {
    return same_step(static_cast<const AbendCondition&>(other));
}

std::string AbendCondition::to_string() const { return "AbendCondition(step_name=" + repr(step_name) + ")"; }

RunCondition::RunCondition(std::optional<std::string> name) : StepCondition(ConditionKind::Run, std::move(name)) {}

// Always answers true or false, unlike the other tests. An entry counts as a run even when it
// holds no result, so this checks the pointer and not the optional behind it.
std::optional<bool> RunCondition::evaluate_with(const StepResultLookup& step_results) const {
    if (is_qualified()) return step_results.find(lookup_key()) != nullptr;
    return step_results.size() > 0;
}

bool RunCondition::same_fields(const ConditionNode& other) const {
    return same_step(static_cast<const RunCondition&>(other));
}

std::string RunCondition::to_string() const { return "RunCondition(step_name=" + repr(step_name) + ")"; }

NotCondition::NotCondition(ConditionPtr operand_)
    : ConditionNode(ConditionKind::Not), operand(require_node(std::move(operand_), "operand")) {}

// Hands the operand over before the member is destroyed; the implicit member destructor then finds
// an empty pointer and does not recurse.
NotCondition::~NotCondition() { release_children({&operand}); }

std::optional<bool> NotCondition::evaluate_with(const StepResultLookup& step_results) const {
    std::optional<bool> answer = operand->evaluate(step_results);
    if (!answer) return std::nullopt;
    return !*answer;
}

bool NotCondition::same_fields(const ConditionNode& other) const {
    return *operand == *static_cast<const NotCondition&>(other).operand;
}

std::string NotCondition::to_string() const { return "NotCondition(operand=" + operand->to_string() + ")"; }

BinaryCondition::BinaryCondition(ConditionKind kind, ConditionPtr left_, ConditionPtr right_)
    : ConditionNode(kind), left(require_node(std::move(left_), "left")), right(require_node(std::move(right_), "right")) {}

BinaryCondition::~BinaryCondition() { release_children({&left, &right}); }

// Compares only the children, so AND and OR with equal children look the same here. The kinds must
// have been compared before this is called.
bool BinaryCondition::same_fields(const ConditionNode& other) const {
    const auto& o = static_cast<const BinaryCondition&>(other);
    return *left == *o.left && *right == *o.right;
}

// `decisive` is the value that settles the result alone: false for AND, true for OR.
std::optional<bool> BinaryCondition::combine(const StepResultLookup& step_results, bool decisive) const {
    const std::optional<bool> l = left->evaluate(step_results);
    const std::optional<bool> r = right->evaluate(step_results);
    // An empty optional never equals a bool, so an unanswered side cannot decide, yet a decisive
    // side wins over it. For AND, false with no answer gives false, true with no answer gives no
    // answer, and true with true reaches the last line and gives true.
    if (l == decisive || r == decisive) return decisive;
    if (!l || !r) return std::nullopt;
    return !decisive;
}

std::string BinaryCondition::fields_text(std::string_view class_name) const {
    return std::string(class_name) + "(left=" + left->to_string() + ", right=" + right->to_string() + ")";
}

AndCondition::AndCondition(ConditionPtr left_, ConditionPtr right_)
    : BinaryCondition(ConditionKind::And, std::move(left_), std::move(right_)) {}

std::optional<bool> AndCondition::evaluate_with(const StepResultLookup& step_results) const {
    return combine(step_results, false);
}

std::string AndCondition::to_string() const { return fields_text("AndCondition"); }

OrCondition::OrCondition(ConditionPtr left_, ConditionPtr right_)
    : BinaryCondition(ConditionKind::Or, std::move(left_), std::move(right_)) {}

std::optional<bool> OrCondition::evaluate_with(const StepResultLookup& step_results) const {
    return combine(step_results, true);
}

std::string OrCondition::to_string() const { return fields_text("OrCondition"); }

// ---------------------------------------------------------------------------
// Scanner

const OrderedMap<std::string, std::string>& detail::OP_MAP() {
    // Serves both stages: the scanner checks here whether two characters form one operator, and
    // the parser turns a token into its word. The values must stay among the six words
    // ReturnCodeCondition knows. A new symbol is scanned as one token only if it has at most two
    // characters and begins with one that is_operator_start accepts.
    static const OrderedMap<std::string, std::string> map{
        {"EQ", "EQ"}, {"NE", "NE"}, {"LT", "LT"}, {"GT", "GT"}, {"LE", "LE"}, {"GE", "GE"},
        {"=", "EQ"},  {"¬=", "NE"}, {"^=", "NE"}, {"~=", "NE"}, {"!=", "NE"}, {"<>", "NE"},
        {"<", "LT"},  {">", "GT"},  {"<=", "LE"}, {">=", "GE"},
        {"¬<", "GE"}, {"^<", "GE"}, {"~<", "GE"}, {"!<", "GE"},
        {"¬>", "LE"}, {"^>", "LE"}, {"~>", "LE"}, {"!>", "LE"},
        {"NG", "LE"}, {"NL", "GE"},
    };
    return map;
}

namespace {

bool is_not_sign(char32_t c) { return c == U'¬' || c == U'^' || c == U'~' || c == U'!'; }

// Characters that begin an operator: a comparison ("=" only stands alone) or a
// lone not sign.
bool is_operator_start(char32_t c) { return is_not_sign(c) || c == U'<' || c == U'>' || c == U'='; }

// Digits count as word starts, so a number is scanned as a word and recognised only by the parser.
bool is_word_start(char32_t c) {
    return text::is_alnum(c) || c == U'@' || c == U'#' || c == U'$' || c == U'_';
}

// Dots and hyphens continue a word, so "STEP1.RC" stays one token, which _parse_primary later
// splits.
bool is_word_char(char32_t c) { return is_word_start(c) || c == U'.' || c == U'-'; }

// Byte offset just past the operator that starts at `start` with the character
// ending at `next`: a two-character operator when the pair is one, else the
// character alone.
std::size_t operator_end(std::string_view text, std::size_t start, std::size_t next) {
    // The second character is decoded rather than taken as one byte, as characters may span
    // several. For "¬=" the sign takes two bytes, so with start 0 next is 2 and after is 3, and
    // the pair is found. In "¬(" the pair is unknown and the sign is returned alone.
    if (next < text.size()) {
        std::size_t after = next;
        text::decode_at(text, after);
        if (detail::OP_MAP().contains(std::string(text.substr(start, after - start)))) return after;
    }
    return next;
}

// Byte offset just past the quoted string that starts at `start` (an apostrophe);
// a doubled apostrophe stays inside, an unterminated string runs to the end.
std::size_t quoted_end(std::string_view text, std::size_t start) {
    // For 'a''b' from offset 0, the doubled apostrophe at 2 moves j to 4 and the closing one at 5
    // gives 6.
    std::size_t j = start + 1;
    while (j < text.size()) {
        if (text[j] != '\'') {
            ++j;
        } else if (j + 1 < text.size() && text[j + 1] == '\'') {
            j += 2;
        } else {
            return j + 1;
        }
    }
    return j;
}

std::size_t word_end(std::string_view text, std::size_t from) {
    std::size_t j = from;
    while (j < text.size()) {
        std::size_t k = j;
        if (!is_word_char(text::decode_at(text, k))) break;
        j = k;
    }
    return j;
}

}  // namespace

// The tokens are views into `text`, which must outlive them. Characters that start no token, such
// as blanks, separate tokens and are dropped.
std::vector<std::string_view> detail::_tokenize(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t next = i;
        const char32_t c = text::decode_at(text, next);
        std::size_t end = i;  // past the token that starts at i; i when none does
        if (c == U'(' || c == U')' || c == U'&' || c == U'|') {
            end = next;
        } else if (is_operator_start(c)) {
            end = operator_end(text, i, next);
        } else if (c == U'\'') {
            end = quoted_end(text, i);
        } else if (is_word_start(c)) {
            // Scanning resumes after the first character, which has already been accepted as a
            // word start.
            end = word_end(text, next);
        }
        if (end > i) tokens.push_back(text.substr(i, end - i));
        // When no token starts here, end is still i and next moves past the character, so the loop
        // always advances.
        i = std::max(end, next);
    }
    return tokens;
}

// ---------------------------------------------------------------------------
// Parser

namespace {

using detail::OP_MAP;

// Recursive-descent parser over a token list. Each parse function answers the
// subtree and its height; heights and parenthesis nesting are bounded by
// MAX_CONDITION_DEPTH. Failures throw std::invalid_argument.
class Parser {
public:
    // Both arguments are held by reference. The position and nesting count are never reset, so one
    // parser serves one parse.
    Parser(const std::vector<std::string_view>& tokens, std::size_t& nodes_built)
        : tokens_(tokens), nodes_built_(nodes_built) {}

    ConditionPtr parse() { return _parse_or().node; }

private:
    struct Parsed {
        ConditionPtr node;
        // A single test has height 1, and any other node is one higher than its taller child.
        int height = 1;
    };

    const std::string_view* _peek() const { return pos_ < tokens_.size() ? &tokens_[pos_] : nullptr; }
    // Callers check that a token is present first. Past the end, at() throws std::out_of_range,
    // which parse_condition does not catch.
    std::string_view _consume() { return tokens_.at(pos_++); }
    std::optional<std::string> _peek_upper() const {
        const std::string_view* token = _peek();
        if (!token) return std::nullopt;
        return text::upper(*token);
    }
    bool _next_is(std::string_view word, std::string_view symbol) const {
        const std::string_view* token = _peek();
        return token && (*token == symbol || text::upper(*token) == word);
    }
    bool _next_is_not() const {
        const std::string_view* token = _peek();
        if (!token) return false;
        std::size_t pos = 0;
        const char32_t first = text::decode_at(*token, pos);
        // The size check keeps a lone not sign apart from operators that begin with one: "¬" is a
        // NOT, "¬=" is a comparison.
        return (pos == token->size() && is_not_sign(first)) || text::upper(*token) == "NOT";
    }
    // The operator word of the next token, or null when it is not an operator.
    const std::string* _peek_operator() const {
        std::optional<std::string> token = _peek_upper();
        // The pointer leads into the static map, not into the temporary upper-cased token, so
        // callers may go on using it after consuming the token.
        return token ? OP_MAP().find(*token) : nullptr;
    }

    template <class Node, class... Args>
    Parsed _make(int height, Args&&... args) {
        // Checked before the node is allocated. The count goes up for each node made, including
        // nodes that are thrown away when the parse fails later.
        if (height > MAX_CONDITION_DEPTH) throw std::invalid_argument("Condition expression nested too deeply");
        ++nodes_built_;
        return {std::make_shared<const Node>(std::forward<Args>(args)...), height};
    }

    template <class Node>
    Parsed _parse_chain(std::string_view word, std::string_view symbol, Parsed (Parser::*operand)()) {
        // Builds the chain to the left in a loop: A OR B OR C becomes (A OR B) OR C with height 3.
        // Each further operand adds a level here, so a long flat chain can also reach the depth
        // limit.
        Parsed left = (this->*operand)();
        while (_next_is(word, symbol)) {
            _consume();
            Parsed right = (this->*operand)();
            left = _make<Node>(std::max(left.height, right.height) + 1, std::move(left.node), std::move(right.node));
        }
        return left;
    }

    // OR takes AND chains as operands, so AND binds tighter: A | B & C reads as A | (B & C).
    Parsed _parse_or() { return _parse_chain<OrCondition>("OR", "|", &Parser::_parse_and); }
    Parsed _parse_and() { return _parse_chain<AndCondition>("AND", "&", &Parser::_parse_not); }

    Parsed _parse_not() {
        if (!_next_is_not()) return _parse_primary();
        _consume();
        // Takes a single test or a group, not a chain, so NOT A AND B reads as (NOT A) AND B.
        Parsed operand = _parse_primary();
        return _make<NotCondition>(operand.height + 1, std::move(operand.node));
    }

    Parsed _parse_primary() {
        const std::string_view* next = _peek();
        if (!next) throw std::invalid_argument("Unexpected end of condition expression");
        if (*next == "(") return _parse_group();
        const std::string_view token = _consume();

        // STEP.ATOM or STEP.PROCSTEP.ATOM; further dots stay in the atom.
        std::optional<std::string> step_name;
        std::string_view atom = token;
        if (const std::size_t first = token.find('.'); first != std::string_view::npos) {
            const std::size_t second = token.find('.', first + 1);
            // Cuts at the second dot if there is one, else at the first. "S1.RC" gives step S1 and
            // atom RC; "S1.P1.RC" gives step S1.P1 and atom RC; "A.B.C.RC" leaves the atom C.RC,
            // which is rejected below.
            const std::size_t cut = second == std::string_view::npos ? first : second;
            step_name = text::upper(token.substr(0, cut));
            atom = token.substr(cut + 1);
        }
        const std::string upper_atom = text::upper(atom);

        if (upper_atom == "ABEND") return _truth_test(_make<AbendCondition>(1, std::move(step_name)));
        if (upper_atom == "RUN") return _truth_test(_make<RunCondition>(1, std::move(step_name)));
        if (upper_atom == "RC") return _rc_test(std::move(step_name));
        if (all_digits(upper_atom, DigitRule::Unicode)) return _number_first_test(std::move(step_name), upper_atom);
        throw std::invalid_argument("Unrecognised condition atom: " + repr(token));
    }

    Parsed _parse_group() {
        // Nesting needs its own limit because parentheses build no node: ((RC)) has height 1
        // however many pairs surround it, yet each pair adds a round of recursion. A throw leaves
        // the count raised, which does no harm as the parser is then discarded.
        if (++nesting_ > MAX_CONDITION_DEPTH) throw std::invalid_argument("Condition expression nested too deeply");
        _consume();
        Parsed inner = _parse_or();
        if (const std::string_view* next = _peek(); next && *next == ")") _consume();
        --nesting_;
        return inner;
    }

    // ABEND and RUN tests may be followed by "= TRUE", "= FALSE", "¬= TRUE", ...;
    // a comparison with FALSE (or a not-equal one with TRUE) negates the test.
    Parsed _truth_test(Parsed test) {
        const std::string* op = _peek_operator();
        // Both the operator and the truth word must be present before anything is consumed;
        // otherwise the tokens are left for the caller.
        if (!op || (*op != "EQ" && *op != "NE") || pos_ + 1 >= tokens_.size()) return test;
        const std::string truth = text::upper(tokens_[pos_ + 1]);
        if (truth != "TRUE" && truth != "FALSE") return test;
        pos_ += 2;
        // ABEND = TRUE and ABEND NE FALSE keep the test, while ABEND = FALSE and ABEND NE TRUE
        // wrap it in a NotCondition, which adds one to the height.
        if ((*op == "EQ") == (truth == "TRUE")) return test;
        return _make<NotCondition>(test.height + 1, std::move(test.node));
    }

    // [step.]RC [operator [number]]
    Parsed _rc_test(std::optional<std::string> step_name) {
        const std::string* op = _peek_operator();
        // RC alone tests for equality with 0. An operator with no number after it also compares
        // with 0, and the token that follows is left unread.
        if (!op) return _make<ReturnCodeCondition>(1, std::move(step_name), "EQ", 0);
        _consume();
        std::int64_t value = 0;
        if (const std::string_view* next = _peek(); next && all_digits(*next, DigitRule::Unicode)) {
            value = _number(_consume());
        }
        return _make<ReturnCodeCondition>(1, std::move(step_name), *op, value);
    }

    // [step.]number [operator RC]
    Parsed _number_first_test(std::optional<std::string> step_name, std::string_view digits) {
        const std::int64_t number = _number(digits);
        if (const std::string* op = _peek_operator()) {
            _consume();
            if (_peek_upper() == "RC") {
                _consume();
                return _make<ReturnCodeCondition>(1, std::move(step_name), *op, number);
            }
        }
        return _make<ReturnCodeCondition>(1, std::move(step_name), "EQ", number);
    }

    static std::int64_t _number(std::string_view digits) {
        // A number that cannot be read into the 64-bit value fails the whole parse instead of
        // being cut to fit.
        const IntegerRead read = read_digits(digits, DigitRule::Unicode);
        if (!read.ok()) throw std::invalid_argument("Return code value out of range: " + std::string(digits));
        return read.value;
    }

    const std::vector<std::string_view>& tokens_;
    std::size_t& nodes_built_;
    std::size_t pos_ = 0;
    int nesting_ = 0;
};

}  // namespace

ConditionPtr parse_condition(std::string_view condition_str) {
    std::size_t nodes_built = 0;
    return parse_condition(condition_str, nodes_built);
}

// `nodes_built` is only added to, never reset, so a caller can total the nodes of several
// conditions.
ConditionPtr parse_condition(std::string_view condition_str, std::size_t& nodes_built) {
    const std::string_view stripped = text::trim(condition_str);
    // Null stands for blank text, for text without tokens and for text that fails to parse; the
    // caller cannot tell these apart from the result.
    if (stripped.empty()) return nullptr;
    const std::vector<std::string_view> tokens = detail::_tokenize(stripped);
    if (tokens.empty()) return nullptr;
    try {
        // Only std::invalid_argument, the parser's own failure, becomes null. Other exceptions,
        // such as running out of memory, reach the caller.
        return Parser(tokens, nodes_built).parse();
    } catch (const std::invalid_argument&) {
        return nullptr;
    }
}

}  // namespace tarnwick
