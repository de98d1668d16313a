/*
 * Turns inline Markdown into flat, styled pieces of text in two stages: a parser builds a tree of
 * nodes, and flatten walks it, passing styles down to the leaves. The parser's handlers share a
 * read position, the node list and the delimiter stack. Stack entries hold iterators into the node
 * list, which std::list keeps valid while other nodes are inserted, spliced or erased. Emphasis is
 * matched inside a link before the link is wrapped, and over what is left once the text ends. The
 * two public functions then keep either the strong style alone or all styles with link addresses.
 */
#include "base/inline_markdown.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <tuple>

#include "base/character_reference.hpp"
#include "base/unicode.hpp"

// The reader follows the CommonMark inline algorithm: text is scanned once from left to right
// into a list of nodes, delimiter runs (* _ ~) and brackets go onto a delimiter stack, a closing
// bracket that starts an inline link wraps the nodes after its opener, and emphasis is matched
// last by the "process emphasis" procedure. Link reference definitions are block syntax, so
// reference links stay literal; raw HTML stays literal too, markers inside it included.

namespace rizi::markdown {
namespace {

// Text and code nodes are leaves; the other kinds hold their content in children. In Style, text
// also serves as "not inside a link or image".
enum class Kind { text, code, strong, emphasis, strikethrough, link, image };

struct Node {
    Kind kind = Kind::text;
    std::string text;         // text and code nodes
    std::string destination;  // links and images
    bool delimiter = false;   // a text node that holds a delimiter run or a bracket
    std::list<Node> children;
};

using Nodes = std::list<Node>;

// One run or bracket on the stack, tied to its node by an iterator. Whoever erases the node must
// also drop the entry, or the iterator would dangle.
struct Delimiter {
    Nodes::iterator node;
    char character = 0;  // '*', '_', '~', '[' or '!' (the opener of an image)
    // Characters of the run that no match has used yet, equal to the length of the node's text; 0
    // for brackets.
    std::size_t count = 0;
    // The length as typed, which the multiple-of-three rule needs even after part of the run is
    // used up.
    std::size_t originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    bool active = true;      // brackets: a link may still start here
    // Names a lower bound in the stack by a number that still holds after entries are erased.
    std::int64_t order = 0;  // position on the stack, increasing
};

using Delimiters = std::list<Delimiter>;

// Printable ASCII other than the space, digits and letters; exactly these characters can be
// escaped with a backslash.
bool isAsciiPunctuation(char32_t c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// The start and end of the text count as white space.
bool isMarkdownWhitespace(std::optional<char32_t> c) {
    // Because a missing character reads as white space, the first star of "*a*" can open at the
    // very start of the text and the last one can close at its end.
    return !c || *c == U' ' || *c == U'\t' || *c == U'\n' || *c == U'\f' || *c == U'\r' || unicode::isWhitespace(*c);
}

bool isMarkdownPunctuation(std::optional<char32_t> c) {
    return c && (isAsciiPunctuation(*c) || unicode::isPunctuation(*c));
}

// The length must be that of the well-formed sequence at index, so that the cut holds exactly one
// scalar.
char32_t decodeAt(std::string_view text, std::size_t index, std::size_t length) {
    const auto scalars = unicode::scalars(text.substr(index, length));
    return scalars.empty() ? unicode::kReplacementCharacter : scalars.front();
}

// Steps back over continuation bytes, looking at four bytes at most, and then checks that the
// sequence found ends exactly at index. For a two-byte letter before index 2, start moves from 1
// to 0 and the length 2 fits. A stray continuation byte does not fit and counts as the replacement
// character.
std::optional<char32_t> scalarBefore(std::string_view text, std::size_t index) {
    if (index == 0) {
        return std::nullopt;
    }
    std::size_t start = index - 1;
    while (start > 0 && index - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    const std::size_t length = unicode::wellFormedSequenceLength(text, start);
    if (length != index - start) {
        return unicode::kReplacementCharacter;
    }
    return decodeAt(text, start, length);
}

std::optional<char32_t> scalarAt(std::string_view text, std::size_t index) {
    if (index >= text.size()) {
        return std::nullopt;
    }
    // Bytes that start no well-formed sequence give length 0 and count as the replacement
    // character, so the flanking tests get an answer for malformed text too.
    const std::size_t length = unicode::wellFormedSequenceLength(text, index);
    return length == 0 ? unicode::kReplacementCharacter : decodeAt(text, index, length);
}

bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Good for one parse, because parse moves the nodes out. Only a view of the source is kept, so the
// source must live until parse returns; the nodes own copies of their text and do not depend on it
// afterwards.
class InlineParser final {
public:
    explicit InlineParser(std::string_view source) : source_(source) {}

    // Each handler starts with position_ on its own character and has to move it forward by at
    // least one, or the loop would not end.
    Nodes parse() {
        while (position_ < source_.size()) {
            const char c = source_[position_];
            switch (c) {
                case '\\':
                    parseBackslash();
                    break;
                case '`':
                    parseBackticks();
                    break;
                case '*':
                case '_':
                case '~':
                    parseDelimiterRun(c);
                    break;
                case '[':
                    pushBracket('[', 1);
                    break;
                case '!':
                    // The mark has a meaning only right before '['. Both characters go into one
                    // node, so an image that fails leaves "![" as text.
                    if (position_ + 1 < source_.size() && source_[position_ + 1] == '[') {
                        pushBracket('!', 2);
                    } else {
                        appendText("!");
                        ++position_;
                    }
                    break;
                case ']':
                    parseCloseBracket();
                    break;
                case '<':
                    // Both readers leave position_ alone when they return false, so the next
                    // attempt starts from the same '<'.
                    if (!parseAutolink() && !parseRawHtml()) {
                        appendText("<");
                        ++position_;
                    }
                    break;
                case '&':
                    if (!parseEntity()) {
                        appendText("&");
                        ++position_;
                    }
                    break;
                default:
                    parsePlainText();
                    break;
            }
        }
        // Orders start at 0, so -1 takes in everything still on the stack. This has to come before
        // the nodes are moved out, as it still edits them.
        processEmphasis(-1);
        return std::move(nodes_);
    }

private:
    void appendText(std::string_view text) {
        // Text joins the node before it, except when that node holds a live delimiter:
        // processEmphasis cuts characters off such a node or erases it, and joined text would be
        // lost with it.
        if (!nodes_.empty() && nodes_.back().kind == Kind::text && !nodes_.back().delimiter) {
            nodes_.back().text += text;
            return;
        }
        nodes_.push_back(Node{Kind::text, std::string(text), {}, false, {}});
    }

    void parsePlainText() {
        const std::size_t start = position_;
        while (position_ < source_.size()) {
            const char c = source_[position_];
            // Has to name the same characters as the cases in parse. One missing here would be
            // swallowed as text; one without a case there would come straight back with nothing
            // consumed, and the loop would never end.
            if (c == '\\' || c == '`' || c == '*' || c == '_' || c == '~' || c == '[' || c == ']' || c == '!' ||
                c == '<' || c == '&') {
                break;
            }
            ++position_;
        }
        appendText(source_.substr(start, position_ - start));
    }

    void parseBackslash() {
        if (position_ + 1 < source_.size()) {
            const char next = source_[position_ + 1];
            // The escaped character goes in as ordinary text and never reaches the delimiter
            // stack. In "\*a*" only the second star is a run, and it finds no opener.
            if (isAsciiPunctuation(static_cast<unsigned char>(next))) {
                appendText(std::string_view(&source_[position_ + 1], 1));
                position_ += 2;
                return;
            }
            if (next == '\n') {  // a hard line break; the backslash is its marker
                appendText("\n");
                position_ += 2;
                return;
            }
        }
        // Before any other character, or at the very end, a backslash stands for itself.
        appendText("\\");
        ++position_;
    }

    std::size_t runLength(std::size_t from, char c) const {
        std::size_t end = from;
        while (end < source_.size() && source_[end] == c) {
            ++end;
        }
        return end - from;
    }

    // A code span ends at the next backtick run of exactly the opening length; shorter and longer
    // runs are content. After an opening run of two, a single backtick has length 1, so the search
    // goes on behind it.
    void parseBackticks() {
        const std::size_t count = runLength(position_, '`');
        const std::size_t contentStart = position_ + count;
        std::size_t search = contentStart;
        while (search < source_.size()) {
            const std::size_t next = source_.find('`', search);
            if (next == std::string_view::npos) {
                break;
            }
            const std::size_t length = runLength(next, '`');
            if (length == count) {
                std::string content(source_.substr(contentStart, next - contentStart));
                for (char& ch : content) {
                    if (ch == '\n' || ch == '\r') {
                        ch = ' ';
                    }
                }
                // One space comes off each end, and only when both ends have one and something
                // else lies between. Two spaces, a and one space thus become one space and a,
                // while content made of spaces alone is kept whole.
                const bool allSpaces = content.find_first_not_of(' ') == std::string::npos;
                if (!allSpaces && content.size() >= 2 && content.front() == ' ' && content.back() == ' ') {
                    content = content.substr(1, content.size() - 2);
                }
                nodes_.push_back(Node{Kind::code, std::move(content), {}, false, {}});
                position_ = next + length;
                return;
            }
            search = next + length;
        }
        // With no closing run the whole opening run becomes text, so its tail is not tried again
        // as a shorter opener.
        appendText(source_.substr(position_, count));
        position_ += count;
    }

    // Decides from the characters on both sides whether the run may open, close or do both. In "a
    // *b*" the first run has a space before it and b after it, so it can only open; the second has
    // b before it and the end after it, so it can only close.
    void parseDelimiterRun(char c) {
        const std::size_t count = runLength(position_, c);
        const auto before = scalarBefore(source_, position_);
        const auto after = scalarAt(source_, position_ + count);
        // Punctuation after the run is accepted only when white space or punctuation stands before
        // it. In a*"b" the star follows a letter and precedes a quote, so it cannot open.
        const bool leftFlanking =
            !isMarkdownWhitespace(after) &&
            (!isMarkdownPunctuation(after) || isMarkdownWhitespace(before) || isMarkdownPunctuation(before));
        const bool rightFlanking =
            !isMarkdownWhitespace(before) &&
            (!isMarkdownPunctuation(before) || isMarkdownWhitespace(after) || isMarkdownPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // Underscores inside a word must not mark emphasis. In snake_case the run flanks on both
        // sides with a letter on each, so canOpen and canClose both become false.
        if (c == '_') {
            canOpen = leftFlanking && (!rightFlanking || isMarkdownPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isMarkdownPunctuation(after));
        }
        const std::string_view run = source_.substr(position_, count);
        position_ += count;
        // Strikethrough takes one or two tildes; longer runs are plain text.
        if (c == '~' && count > 2) {
            appendText(run);
            return;
        }
        // The node holds the run as typed, so whatever no match uses up remains visible as text.
        nodes_.push_back(Node{Kind::text, std::string(run), {}, true, {}});
        delimiters_.push_back(
            Delimiter{std::prev(nodes_.end()), c, count, count, canOpen, canClose, true, nextOrder_++});
    }

    // Brackets never match as emphasis. They stay on the stack until a closing bracket takes them
    // or the final pass drops them.
    void pushBracket(char c, std::size_t length) {
        nodes_.push_back(Node{Kind::text, std::string(source_.substr(position_, length)), {}, true, {}});
        delimiters_.push_back(Delimiter{std::prev(nodes_.end()), c, 0, 0, false, false, true, nextOrder_++});
        position_ += length;
    }

    void parseCloseBracket() {
        auto opener = delimiters_.end();
        // The search runs from the top of the stack, so the nearest opener of either kind gets
        // this bracket.
        for (auto it = delimiters_.end(); it != delimiters_.begin();) {
            --it;
            if (it->character == '[' || it->character == '!') {
                opener = it;
                break;
            }
        }
        if (opener == delimiters_.end()) {
            appendText("]");
            ++position_;
            return;
        }
        std::optional<std::pair<std::string, std::size_t>> tail;
        // An inactive opener is still used up by this bracket, though it starts nothing; otherwise
        // the bracket would pair with one further out.
        if (opener->active) {
            tail = parseInlineLinkTail(position_ + 1);
        }
        // Emphasis runs between the brackets stay on the stack, because without a link they may
        // still pair across the bracket: "*a [b* c]" emphasises "a [b".
        if (!tail) {
            opener->node->delimiter = false;  // the bracket is plain text now
            delimiters_.erase(opener);
            appendText("]");
            ++position_;
            return;
        }
        const bool image = opener->character == '!';
        // Runs inside the link may pair only with each other, so they are matched before the
        // opener goes. In "*a [b*](u)" the inner star meets the bracket's order as its bottom,
        // finds no opener and stays text. Afterwards no entry above the opener is left to point at
        // the nodes spliced away below.
        processEmphasis(opener->order);
        // Copied out because the entry holding it is erased next.
        const auto openerNode = opener->node;
        delimiters_.erase(opener);
        Node link{image ? Kind::image : Kind::link, {}, std::move(tail->first), false, {}};
        link.children.splice(link.children.end(), nodes_, std::next(openerNode), nodes_.end());
        nodes_.erase(openerNode);
        nodes_.push_back(std::move(link));
        position_ = tail->second;
        if (!image) {
            // No links inside links: earlier openers can no longer start one.
            for (auto& delimiter : delimiters_) {
                // Openers of images stay active, since an image may contain a link, as in "![a
                // [b](u)](v)".
                if (delimiter.character == '[') {
                    delimiter.active = false;
                }
            }
        }
    }

    // Passes blanks with at most one newline among them; a second newline stops it, and the caller
    // then fails on that character. An unchanged position tells the caller that there was no white
    // space.
    std::size_t skipSpaces(std::size_t at) const {
        bool sawNewline = false;
        while (at < source_.size()) {
            const char c = source_[at];
            if (c == ' ' || c == '\t') {
                ++at;
            } else if (c == '\n' && !sawNewline) {
                sawNewline = true;
                ++at;
            } else {
                break;
            }
        }
        return at;
    }

    // "(destination "title")" after a closing bracket: the destination and the position after ")".
    std::optional<std::pair<std::string, std::size_t>> parseInlineLinkTail(std::size_t at) const {
        // The parenthesis must follow the bracket directly. Nothing is consumed on failure, since
        // at is a copy and the caller moves position_ only on success.
        if (at >= source_.size() || source_[at] != '(') {
            return std::nullopt;
        }
        at = skipSpaces(at + 1);
        std::string destination;
        // Between angle brackets the destination may hold spaces and unbalanced parentheses; a
        // newline or another '<' ends the attempt.
        if (at < source_.size() && source_[at] == '<') {
            ++at;
            while (at < source_.size() && source_[at] != '>') {
                const char c = source_[at];
                if (c == '\n' || c == '<') {
                    return std::nullopt;
                }
                // Stepping over the backslash here means that an escaped '>' is added below and
                // does not end the loop.
                if (c == '\\' && at + 1 < source_.size() &&
                    isAsciiPunctuation(static_cast<unsigned char>(source_[at + 1]))) {
                    ++at;
                }
                destination += source_[at++];
            }
            if (at >= source_.size()) {
                return std::nullopt;
            }
            ++at;
        } else {
            // Parentheses may nest. For "(a(b)c)" depth goes from 0 to 1 and back to 0, and the
            // last ')' ends the destination "a(b)c".
            int depth = 0;
            while (at < source_.size()) {
                const char c = source_[at];
                const auto byte = static_cast<unsigned char>(c);
                if (byte <= 0x20 || byte == 0x7F) {
                    break;
                }
                if (c == '\\' && at + 1 < source_.size() &&
                    isAsciiPunctuation(static_cast<unsigned char>(source_[at + 1]))) {
                    destination += source_[at + 1];
                    at += 2;
                    continue;
                }
                if (c == '(') {
                    ++depth;
                } else if (c == ')') {
                    if (depth == 0) {
                        break;
                    }
                    --depth;
                }
                destination += c;
                ++at;
            }
            // A parenthesis still open at a blank or at the end of the text makes this no link; a
            // lone one has to be escaped.
            if (depth != 0) {
                return std::nullopt;
            }
        }
        const std::size_t afterDestination = at;
        at = skipSpaces(at);
        // A title counts only after white space. It is checked for its closing mark and skipped,
        // not returned.
        if (at < source_.size() && at > afterDestination &&
            (source_[at] == '"' || source_[at] == '\'' || source_[at] == '(')) {
            const char close = source_[at] == '(' ? ')' : source_[at];
            ++at;
            while (at < source_.size() && source_[at] != close) {
                // Passes over the character after the backslash too, so an escaped closing mark
                // does not end the title.
                if (source_[at] == '\\' && at + 1 < source_.size()) {
                    ++at;
                }
                ++at;
            }
            if (at >= source_.size()) {
                return std::nullopt;
            }
            at = skipSpaces(at + 1);
        }
        // A second word that is not a title stops here: in "(a b)" the character found is b, so
        // there is no link.
        if (at >= source_.size() || source_[at] != ')') {
            return std::nullopt;
        }
        return std::pair{std::move(destination), at + 1};
    }

    // <scheme:...> or <name@host>.
    bool parseAutolink() {
        const std::size_t close = source_.find('>', position_ + 1);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view inner = source_.substr(position_ + 1, close - position_ - 1);
        // An address is one unbroken word, so "a < b > c" is refused at the space after '<'.
        for (char c : inner) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || c == '<' || byte == 0x7F) {
                return false;
            }
        }
        std::string destination;
        const std::size_t colon = inner.find(':');
        // The scheme has 2 to 32 characters and starts with a letter. The lower bound is tested
        // first and also guarantees that inner[0] exists. In "<a:b>" the colon is at 1, so it is
        // no scheme.
        const bool uri = colon != std::string_view::npos && colon >= 2 && colon <= 32 &&
                         ((inner[0] >= 'a' && inner[0] <= 'z') || (inner[0] >= 'A' && inner[0] <= 'Z')) &&
                         std::all_of(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(colon),
                                     [](char c) { return isAsciiAlnum(c) || c == '+' || c == '.' || c == '-'; });
        if (uri) {
            destination = std::string(inner);
        } else {
            const std::size_t at = inner.find('@');
            // Requires exactly one '@' with something on both sides; host.front() and host.back()
            // below rely on a host that is not empty.
            if (at == std::string_view::npos || at == 0 || at + 1 >= inner.size() ||
                inner.find('@', at + 1) != std::string_view::npos) {
                return false;
            }
            const auto local = inner.substr(0, at);
            const auto host = inner.substr(at + 1);
            const bool localOk = std::all_of(local.begin(), local.end(), [](char c) {
                return isAsciiAlnum(c) || std::string_view(".!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
            });
            const bool hostOk =
                std::all_of(host.begin(), host.end(), [](char c) { return isAsciiAlnum(c) || c == '-' || c == '.'; }) &&
                host.front() != '.' && host.back() != '.' && host.front() != '-';
            if (!localOk || !hostOk) {
                return false;
            }
            // Only the destination gets the scheme; the visible text stays the bare address.
            destination = "mailto:" + std::string(inner);
        }
        // The address goes in as one finished text node, so an underscore or star in it is never
        // read as a marker.
        Node link{Kind::link, {}, std::move(destination), false, {}};
        link.children.push_back(Node{Kind::text, std::string(inner), {}, false, {}});
        nodes_.push_back(std::move(link));
        position_ = close + 1;
        return true;
    }

    // Raw HTML (a tag, comment, processing instruction, declaration or CDATA section) is kept as
    // the characters typed: it is never rendered, and the markers inside it are not read either.
    bool parseRawHtml() {
        // 0 can mean "no raw HTML" because a real end lies after the '<' and is therefore at least
        // 1.
        const std::size_t end = rawHtmlEnd(position_);
        if (end == 0) {
            return false;
        }
        appendText(source_.substr(position_, end - position_));
        position_ = end;
        return true;
    }

    // The position after the raw HTML that starts at `at` (a '<'), or 0.
    std::size_t rawHtmlEnd(std::size_t at) const {
        const std::string_view rest = source_.substr(at);
        // The closer is searched for behind the opener, so the two cannot share characters: "<?>"
        // has no end.
        const auto endOf = [&](std::string_view opener, std::string_view closer) -> std::size_t {
            if (!rest.starts_with(opener)) {
                return 0;
            }
            const std::size_t found = rest.find(closer, opener.size());
            return found == std::string_view::npos ? 0 : at + found + closer.size();
        };
        // These two short comments end within characters that overlap their opener, where endOf
        // would not find "-->", so they are tested before the general form.
        if (rest.starts_with("<!-->")) {
            return at + 5;
        }
        if (rest.starts_with("<!--->")) {
            return at + 6;
        }
        if (rest.starts_with("<!--")) {
            return endOf("<!--", "-->");
        }
        if (rest.starts_with("<?")) {
            return endOf("<?", "?>");
        }
        if (rest.starts_with("<![CDATA[")) {
            return endOf("<![CDATA[", "]]>");
        }
        if (rest.size() > 2 && rest[1] == '!' && isAsciiLetter(rest[2])) {
            return endOf("<!", ">");
        }
        // A closing tag takes a name and white space only; attributes and a final slash belong to
        // opening tags.
        const bool closing = rest.starts_with("</");
        std::size_t i = at + (closing ? 2 : 1);
        if (i >= source_.size() || !isAsciiLetter(source_[i])) {
            return 0;
        }
        while (i < source_.size() && (isAsciiAlnum(source_[i]) || source_[i] == '-')) {
            ++i;
        }
        if (!closing) {
            // Attributes, each after white space: a name, then perhaps "=" and a value.
            while (true) {
                // i stays at the end of the last name or value until another attribute is found,
                // so name == i means that no white space separates them. In <a b="c"d> the loop
                // stops before d, and the test for '>' at the end fails.
                const std::size_t name = skipSpaces(i);
                if (name == i || name >= source_.size() || !isAttributeNameStart(source_[name])) {
                    break;
                }
                i = name + 1;
                while (i < source_.size() && (isAttributeNameStart(source_[i]) || isAsciiAlnum(source_[i]) ||
                                              source_[i] == '.' || source_[i] == '-')) {
                    ++i;
                }
                const std::size_t equals = skipSpaces(i);
                // Without an '=' i is not moved past the blanks, because the next attribute needs
                // them in front of it.
                if (equals < source_.size() && source_[equals] == '=') {
                    const std::size_t value = skipSpaces(equals + 1);
                    const std::size_t valueEnd = attributeValueEnd(value);
                    // An '=' without a usable value spoils the whole tag, not just this attribute.
                    if (valueEnd == 0) {
                        return 0;
                    }
                    i = valueEnd;
                }
            }
        }
        i = skipSpaces(i);
        if (!closing && i < source_.size() && source_[i] == '/') {
            ++i;
        }
        return i < source_.size() && source_[i] == '>' ? i + 1 : 0;
    }

    static bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    static bool isAttributeNameStart(char c) { return isAsciiLetter(c) || c == '_' || c == ':'; }

    // The position after a quoted or unquoted attribute value that starts at `at`, or 0.
    std::size_t attributeValueEnd(std::size_t at) const {
        if (at >= source_.size()) {
            return 0;
        }
        const char quote = source_[at];
        if (quote == '"' || quote == '\'') {
            // A quoted value runs to the next quote of the same kind and may hold '>' or newlines;
            // a backslash has no meaning in it.
            const std::size_t close = source_.find(quote, at + 1);
            return close == std::string_view::npos ? 0 : close + 1;
        }
        std::size_t i = at;
        while (i < source_.size() &&
               std::string_view(" \t\n\r\f\v\"'=<>`").find(source_[i]) == std::string_view::npos) {
            ++i;
        }
        // An unquoted value needs at least one character, so "<a b=>" is no tag.
        return i == at ? 0 : i;
    }

    bool parseEntity() {
        const std::size_t semicolon = source_.find(';', position_ + 1);
        // Leaves at most 32 characters between '&' and ';', so a lone '&' does not reach for a
        // semicolon far away.
        if (semicolon == std::string_view::npos || semicolon - position_ > 33) {
            return false;
        }
        const auto replacement = decodeCharacterReference(source_.substr(position_ + 1, semicolon - position_ - 1));
        if (!replacement) {
            return false;
        }
        // The replacement goes in as text, so a star written as a reference cannot open or close
        // emphasis.
        appendText(*replacement);
        position_ = semicolon + 1;
        return true;
    }

    // Groups closers that accept the same openers, so that one failed search counts for the whole
    // group. For tildes the length alone decides; for stars and underscores the multiple-of-three
    // rule looks at canOpen and at the typed length modulo 3.
    static std::tuple<char, bool, std::size_t> bottomKey(const Delimiter& closer) {
        if (closer.character == '~') {
            return {closer.character, false, closer.count};
        }
        return {closer.character, closer.canOpen, closer.originalCount % 3};
    }

    // Matches emphasis among the delimiters above stackBottom (an order; -1 for all), then
    // removes them from the stack.
    void processEmphasis(std::int64_t stackBottom) {
        // For each group of closers, the order at and below which no opener fits. Later searches
        // stop there and do not walk the same entries again.
        std::map<std::tuple<char, bool, std::size_t>, std::int64_t> openersBottom;
        auto current = delimiters_.begin();
        // Entries up to stackBottom lie outside the link being closed and are left for a later
        // pass.
        while (current != delimiters_.end() && current->order <= stackBottom) {
            ++current;
        }
        while (current != delimiters_.end()) {
            const char c = current->character;
            const bool emphasisCharacter = c == '*' || c == '_' || c == '~';
            // Runs that can only open are passed by; they are used when a later closer looks back.
            if (!emphasisCharacter || !current->canClose) {
                ++current;
                continue;
            }
            const auto key = bottomKey(*current);
            const auto bottomFound = openersBottom.find(key);
            const std::int64_t bottom = bottomFound == openersBottom.end() ? stackBottom : bottomFound->second;
            auto opener = delimiters_.end();
            // Walks back from the closer, so the nearest fitting opener wins.
            for (auto it = current; it != delimiters_.begin();) {
                --it;
                if (it->order <= bottom) {
                    break;
                }
                if (it->character != c || !it->canOpen) {
                    continue;
                }
                if (c == '~') {
                    // Tildes match only as whole runs of equal length: "~a~~" has lengths 1 and 2
                    // and stays text.
                    if (it->count == current->count) {
                        opener = it;
                        break;
                    }
                    continue;
                }
                // When either run could both open and close, typed lengths that add up to a
                // multiple of three do not match, unless both are multiples themselves. In
                // "*foo**bar*" the middle run can do both and 1 + 2 = 3, so it pairs with neither
                // star. The outer stars cannot do both, so they match around "foo**bar".
                const bool oddMatch = (it->canClose || current->canOpen) &&
                                      (it->originalCount + current->originalCount) % 3 == 0 &&
                                      !(it->originalCount % 3 == 0 && current->originalCount % 3 == 0);
                if (!oddMatch) {
                    opener = it;
                    break;
                }
            }
            if (opener == delimiters_.end()) {
                // All entries up to the one just before this closer have been ruled out for its
                // group; entries met later lie above that order.
                openersBottom[key] = current == delimiters_.begin() ? stackBottom : std::prev(current)->order;
                // A run that can also open stays on the stack for later closers; one that can only
                // close has no further use and becomes text.
                if (!current->canOpen) {
                    current->node->delimiter = false;
                    current = delimiters_.erase(current);
                } else {
                    ++current;
                }
                continue;
            }
            Kind kind = Kind::strikethrough;
            std::size_t used = current->count;
            if (c != '~') {
                // Two characters from each side make strong, one makes emphasis. "***a***" starts
                // with counts 3 and 3: the first round uses 2 and wraps a as strong, leaving 1 and
                // 1, and the second round puts emphasis around that.
                used = opener->count >= 2 && current->count >= 2 ? 2 : 1;
                kind = used == 2 ? Kind::strong : Kind::emphasis;
            }
            opener->count -= used;
            current->count -= used;
            // The opener loses characters at its right end and the closer at its left, the sides
            // next to the content, so what remains stays outside the wrapper.
            opener->node->text.resize(opener->node->text.size() - used);
            current->node->text.erase(0, used);

            Node wrapper{kind, {}, {}, false, {}};
            // Splicing moves the nodes without invalidating iterators, which the loop over the
            // entries in between still needs.
            wrapper.children.splice(wrapper.children.end(), nodes_, std::next(opener->node), current->node);
            nodes_.insert(current->node, std::move(wrapper));
            // Entries between the pair must not match across the edge of the new wrapper, so they
            // become text inside it.
            for (auto between = std::next(opener); between != current;) {
                between->node->delimiter = false;
                between = delimiters_.erase(between);
            }
            if (opener->count == 0) {
                nodes_.erase(opener->node);
                delimiters_.erase(opener);
            }
            // If characters remain, current is not advanced and the next round looks for another
            // opener for them.
            if (current->count == 0) {
                nodes_.erase(current->node);
                current = delimiters_.erase(current);
            }
        }
        // Whatever found no partner above the bottom turns into plain text with its remaining
        // characters.
        for (auto it = delimiters_.begin(); it != delimiters_.end();) {
            if (it->order > stackBottom) {
                it->node->delimiter = false;
                it = delimiters_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::string_view source_;
    std::size_t position_ = 0;
    Nodes nodes_;
    Delimiters delimiters_;
    std::int64_t nextOrder_ = 0;
};

// The styles in force at a leaf, compared as a whole. As the destination takes part, neighbouring
// links with different addresses are not joined.
struct Style {
    bool strong = false;
    bool emphasis = false;
    bool strikethrough = false;
    bool code = false;
    Kind linkKind = Kind::text;  // link or image when inside one
    std::string destination;

    friend bool operator==(const Style&, const Style&) = default;
};

struct Flattened {
    std::string text;
    Style style;
};

// Goes through the tree depth first in reading order. Each node works on its own copy of the
// style, so a style ends with the node that set it.
void flatten(const Nodes& nodes, const Style& style, std::vector<Flattened>& out) {
    for (const Node& node : nodes) {
        Style inner = style;
        switch (node.kind) {
            case Kind::text:
            case Kind::code:
                if (node.text.empty()) {
                    continue;
                }
                inner.code = node.kind == Kind::code;
                // Joins leaves that the parser had to keep apart: "a * b" comes as three nodes,
                // because the star was a delimiter, and leaves as one piece.
                if (!out.empty() && out.back().style == inner) {
                    out.back().text += node.text;
                } else {
                    out.push_back(Flattened{node.text, inner});
                }
                continue;
            case Kind::strong:
                inner.strong = true;
                break;
            case Kind::emphasis:
                inner.emphasis = true;
                break;
            case Kind::strikethrough:
                inner.strikethrough = true;
                break;
            case Kind::link:
            case Kind::image:
                // A link or image inside another replaces the outer kind and destination for the
                // text within it.
                inner.linkKind = node.kind;
                inner.destination = node.destination;
                break;
        }
        flatten(node.children, inner, out);
    }
}

}  // namespace

// Keeps the strong flag alone and does not join again, so "*a*b" gives two spans, a and b, neither
// of them strong.
std::vector<StyledSpan> parseInline(std::string_view source) {
    const Nodes nodes = InlineParser(source).parse();
    std::vector<Flattened> flattened;
    flatten(nodes, Style{}, flattened);
    std::vector<StyledSpan> spans;
    spans.reserve(flattened.size());
    for (auto& flat : flattened) {
        spans.push_back(StyledSpan{std::move(flat.text), flat.style.strong});
    }
    return spans;
}

// Keeps every style flag, and joins neighbours a second time because the link may change after
// flatten has compared the styles.
std::vector<MarkdownRun> parseInlineRuns(std::string_view source) {
    const Nodes nodes = InlineParser(source).parse();
    std::vector<Flattened> flattened;
    flatten(nodes, Style{}, flattened);
    std::vector<MarkdownRun> runs;
    for (auto& flat : flattened) {
        MarkdownRun run{.text = std::move(flat.text),
                        .emphasis = flat.style.emphasis,
                        .strong = flat.style.strong,
                        .code = flat.style.code,
                        .strikethrough = flat.style.strikethrough,
                        .link = {}};
        // Text of an image, or of a link whose address is refused, stays in the result as a run
        // without a link.
        if (flat.style.linkKind == Kind::link && isOpenableLinkAddress(flat.style.destination)) {
            run.link = flat.style.destination;
        }
        // Neighbours that differ only in a link address that was dropped become one run.
        if (!runs.empty()) {
            // If the address in "[a](x)b" is refused, a and b differ in nothing any more and
            // become the single run "ab".
            auto& last = runs.back();
            if (last.emphasis == run.emphasis && last.strong == run.strong && last.code == run.code &&
                last.strikethrough == run.strikethrough && last.link == run.link) {
                last.text += run.text;
                continue;
            }
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

}  // namespace rizi::markdown
