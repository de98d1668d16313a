/*
 * Turns Markdown text into a flat list of styled blocks. The cache's parse() strips an outer fence
 * and runs md4c over the rest, whose C callbacks reach a Reader through guarded(). The Reader
 * keeps a stack of open block elements, counters for open styles and a stack of link addresses.
 * Each piece of text either joins the last block or starts a new one described by that state, so
 * enter and leave calls must pair up. If a callback throws or the text is too long for md4c,
 * parse() returns one unstyled block.
 */
#include "base/markdown.hpp"

#include <md4c.h>

#include <limits>
#include <set>

#include "base/character_reference.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"

namespace rizi::markdown {
namespace {

constexpr std::string_view kBullet = "\u2022";
constexpr std::string_view kReplacement = "\uFFFD";

// Raw HTML stays text; strikethrough and tables are read as well.
constexpr unsigned kReaderFlags = MD_FLAG_NOHTML | MD_FLAG_STRIKETHROUGH | MD_FLAG_TABLES;

enum class Kind { paragraph, heading, listItem, orderedList, unorderedList, quote, code, other };

// One open block element around the text being read, with its identity.
struct Component {
    Kind kind = Kind::other;
    // Becomes the id of the block made from this element's text; text with the same id as the last
    // block is added to that block.
    std::int64_t id = 0;
    std::int64_t headingLevel = 0;
    std::int64_t ordinal = 0;      // list items: their number in the list
    std::int64_t nextOrdinal = 1;  // lists: the number of their next item
    bool implicit = false;         // a paragraph made up for the text of a tight list item
};

// Links are compared by address, so two touching links to the same address merge into one run.
bool sameStyle(const MarkdownRun& a, const MarkdownRun& b) {
    return a.emphasis == b.emphasis && a.strong == b.strong && a.code == b.code && a.strikethrough == b.strikethrough &&
           a.link == b.link;
}

// Merging equal neighbours here keeps the rule that adjacent runs differ in some style, however
// finely md4c cuts the text.
void appendRun(std::vector<MarkdownRun>& runs, MarkdownRun run) {
    if (!runs.empty() && sameStyle(runs.back(), run)) {
        runs.back().text += run.text;
    } else {
        runs.push_back(std::move(run));
    }
}

// "&amp;" and the like; references the table does not know stay as written.
std::string referenceText(std::string_view reference) {
    // Three characters is the least that leaves a name between "&" and ";". For "&amp;" the table
    // is asked for "amp".
    if (reference.size() >= 3 && reference.front() == '&' && reference.back() == ';') {
        if (auto decoded = decodeCharacterReference(reference.substr(1, reference.size() - 2))) {
            return std::move(*decoded);
        }
    }
    return std::string(reference);
}

std::string attributeText(const MD_ATTRIBUTE& attribute) {
    std::string text;
    // md4c closes the offset list with one equal to the size, which ends the loop and makes part +
    // 1 readable. An address "a&amp;b" of size 7 has offsets 0, 1, 6, 7 and yields "a", "&" and
    // "b".
    for (std::size_t part = 0; attribute.substr_offsets[part] < attribute.size; ++part) {
        const std::string_view piece(attribute.text + attribute.substr_offsets[part],
                                     attribute.substr_offsets[part + 1] - attribute.substr_offsets[part]);
        switch (attribute.substr_types[part]) {
            case MD_TEXT_ENTITY:
                text += referenceText(piece);
                break;
            case MD_TEXT_NULLCHAR:
                text += kReplacement;
                break;
            default:
                text += piece;
                break;
        }
    }
    return text;
}

class Reader final {
public:
    std::vector<MarkdownBlock> takeBlocks() { return std::move(blocks_); }

    void enterBlock(MD_BLOCKTYPE type, const void* detail) {
        // A made-up paragraph gets no leave call from md4c, so it must go before anything is
        // pushed; otherwise a nested block would sit inside it and a new item would not find its
        // list on top.
        closeImplicitParagraph();
        Component component{.id = nextId_++};
        switch (type) {
            case MD_BLOCK_DOC:
                // The document is not pushed and gives its number back, so the first real element
                // gets id 1.
                --nextId_;
                return;
            case MD_BLOCK_P:
                component.kind = Kind::paragraph;
                break;
            case MD_BLOCK_H:
                component.kind = Kind::heading;
                component.headingLevel = static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level;
                break;
            case MD_BLOCK_QUOTE:
                component.kind = Kind::quote;
                break;
            case MD_BLOCK_UL:
                component.kind = Kind::unorderedList;
                break;
            case MD_BLOCK_OL:
                component.kind = Kind::orderedList;
                // A list starting at "3." gives its items the ordinals 3, 4 and so on.
                component.nextOrdinal = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
                break;
            case MD_BLOCK_LI:
                component.kind = Kind::listItem;
                if (!stack_.empty()) {
                    // The parent list is on top of the stack here, and its counter moves on for
                    // the next item. Unordered lists count as well, but blockForStack ignores
                    // their numbers.
                    component.ordinal = stack_.back().nextOrdinal++;
                }
                break;
            case MD_BLOCK_CODE:
                component.kind = Kind::code;
                break;
            // These are still pushed as Kind::other, so that leaveBlock pops the matching entry
            // and the text of each table cell gets an id and block of its own.
            default:  // thematic breaks and table parts
                break;
        }
        stack_.push_back(component);
    }

    void leaveBlock(MD_BLOCKTYPE type) {
        // Without this, leaving a tight list item would pop its made-up paragraph and leave the
        // item itself open.
        closeImplicitParagraph();
        if (type == MD_BLOCK_DOC || stack_.empty()) {
            return;
        }
        // The line feed that ends a code block's last line would show as an empty line.
        if (type == MD_BLOCK_CODE && !blocks_.empty() && blocks_.back().id == stack_.back().id) {
            // The id test above keeps an empty code block, which has made no block, from trimming
            // the block before it. "a\nb\n" becomes "a\nb"; only one line feed goes, so blank
            // lines at the end of the code survive.
            auto& runs = blocks_.back().text;
            if (!runs.empty() && !runs.back().text.empty() && runs.back().text.back() == '\n') {
                runs.back().text.pop_back();
                if (runs.back().text.empty()) {
                    runs.pop_back();
                }
            }
        }
        stack_.pop_back();
    }

    void enterSpan(MD_SPANTYPE type, const void* detail) {
        switch (type) {
            case MD_SPAN_EM:
                // Counters rather than flags, because spans of one kind can nest: after an inner
                // emphasis closes, the outer one still applies.
                ++emphasis_;
                break;
            case MD_SPAN_STRONG:
                ++strong_;
                break;
            case MD_SPAN_CODE:
                ++code_;
                break;
            case MD_SPAN_DEL:
                ++strikethrough_;
                break;
            case MD_SPAN_A: {
                std::string address = attributeText(static_cast<const MD_SPAN_A_DETAIL*>(detail)->href);
                // A refused address is pushed as an empty string, not skipped, so the pop in
                // leaveSpan stays paired. The link's text then shows as ordinary text.
                links_.push_back(isOpenableLinkAddress(address) ? std::move(address) : std::string());
                break;
            }
            default:  // an image shows its alt text, which arrives as the span's text
                break;
        }
    }

    void leaveSpan(MD_SPANTYPE type) {
        switch (type) {
            case MD_SPAN_EM:
                --emphasis_;
                break;
            case MD_SPAN_STRONG:
                --strong_;
                break;
            case MD_SPAN_CODE:
                --code_;
                break;
            case MD_SPAN_DEL:
                --strikethrough_;
                break;
            case MD_SPAN_A:
                if (!links_.empty()) {
                    links_.pop_back();
                }
                break;
            default:
                break;
        }
    }

    void text(MD_TEXTTYPE type, std::string_view characters) {
        std::string content;
        switch (type) {
            case MD_TEXT_NULLCHAR:
                content = kReplacement;
                break;
            case MD_TEXT_BR:
                content = "\n";
                break;
            case MD_TEXT_SOFTBR:  // a line break inside a paragraph reads as a space
                content = " ";
                break;
            case MD_TEXT_ENTITY:
                content = referenceText(characters);
                break;
            default:
                content = characters;
                break;
        }
        // Nothing is created for empty content, so it cannot use up a list item's marker.
        if (content.empty()) {
            return;
        }
        // md4c gives the text of a tight list item straight to the item; it is a paragraph of its
        // own, so that text after a nested block of the same item becomes a block of its own.
        if (!stack_.empty() && stack_.back().kind == Kind::listItem) {
            // For a tight "- a" with "- b" nested under it, the outer list and item are 1 and 2,
            // and "a" goes into made-up paragraph 3. The inner list and item are 4 and 5, and "b"
            // goes into paragraph 6.
            stack_.push_back(Component{.kind = Kind::paragraph, .id = nextId_++, .implicit = true});
        }
        const std::int64_t identity = stack_.empty() ? 0 : stack_.back().id;
        MarkdownRun run{std::move(content), emphasis_ > 0,      strong_ > 0,
                        code_ > 0,          strikethrough_ > 0, links_.empty() ? std::string() : links_.back()};
        // Same element as the last text: "a *b*" in one paragraph is one block with two runs. The
        // block's place was settled by its first text and is not worked out again.
        if (!blocks_.empty() && blocks_.back().id == identity) {
            appendRun(blocks_.back().text, std::move(run));
            return;
        }
        MarkdownBlock block = blockForStack();
        block.id = identity;
        block.text.push_back(std::move(run));
        blocks_.push_back(std::move(block));
    }

private:
    void closeImplicitParagraph() {
        if (!stack_.empty() && stack_.back().implicit) {
            stack_.pop_back();
        }
    }

    // The block's place, read from its innermost element outwards: the innermost list item
    // gives the number and the innermost list whether it is numbered.
    MarkdownBlock blockForStack() {
        // Called only when a block gets its first text. In the nested example above, "b" finds
        // item 5 first and passes two lists, so it gets listDepth 2 and a bullet.
        MarkdownBlock block;
        const Component* item = nullptr;
        std::optional<bool> ordered;
        for (auto component = stack_.rbegin(); component != stack_.rend(); ++component) {
            switch (component->kind) {
                case Kind::heading:
                    block.headingLevel = component->headingLevel;
                    break;
                case Kind::listItem:
                    if (item == nullptr) {
                        item = &*component;
                    }
                    break;
                case Kind::orderedList:
                case Kind::unorderedList:
                    // Every enclosing list adds to the depth, while only the first one met, the
                    // innermost, decides between number and bullet.
                    ++block.listDepth;
                    if (!ordered) {
                        ordered = component->kind == Kind::orderedList;
                    }
                    break;
                case Kind::quote:
                    block.isQuote = true;
                    break;
                case Kind::code:
                    block.isCode = true;
                    break;
                default:
                    break;
            }
        }
        // insert() reports true only the first time an item's id is seen, so a second paragraph of
        // the same item has no marker. Only the innermost item is marked: in "- - a" the outer
        // item gets no bullet from this block.
        if (item != nullptr && markedItems_.insert(item->id).second) {
            block.marker = ordered.value_or(false) ? std::to_string(item->ordinal) + "." : std::string(kBullet);
        }
        return block;
    }

    std::vector<Component> stack_;
    std::int64_t nextId_ = 1;
    std::vector<MarkdownBlock> blocks_;
    std::set<std::int64_t> markedItems_;
    int emphasis_ = 0;
    int strong_ = 0;
    int code_ = 0;
    int strikethrough_ = 0;
    std::vector<std::string> links_;
};

// md4c calls back through C; an exception must not cross it, so it ends the parse instead.
template <typename Step>
int guarded(void* reader, Step step) {
    try {
        step(*static_cast<Reader*>(reader));
        return 0;
    } catch (...) {
        // A nonzero result makes md4c stop and md_parse return nonzero, which leads parse() to its
        // fallback block.
        return -1;
    }
}

// The views point into `text`, which must outlive them. Empty lines are kept: "a\n\nb" gives "a",
// "" and "b".
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        const auto byte = static_cast<unsigned char>(text[index]);
        std::size_t separator = 0;
        // Line feed, vertical tab, form feed and carriage return take one byte; the other
        // separators take two or three bytes in UTF-8.
        if (byte >= 0x0A && byte <= 0x0D) {
            separator = 1;
        } else if (text.substr(index, 2) == "\u0085") {
            separator = 2;
        } else if (text.substr(index, 3) == "\u2028" || text.substr(index, 3) == "\u2029") {
            separator = 3;
        }
        if (separator == 0) {
            ++index;
            continue;
        }
        lines.push_back(text.substr(start, index - start));
        index += separator;
        start = index;
    }
    // The rest after the last separator is added even when empty, so the result has at least one
    // line.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

std::string MarkdownBlock::plainText() const {
    std::string text;
    for (const auto& run : this->text) {
        text += run.text;
    }
    return text;
}

const std::vector<MarkdownBlock>& MarkdownCache::blocks(std::string_view source) {
    // source_ is optional so that an empty first source still counts as new. The returned
    // reference is to parsed_, whose contents the next different source replaces.
    if (source_ && *source_ == source) {
        return parsed_;
    }
    // Parsing comes before source_ is updated: if it throws, the old source and its blocks still
    // belong together.
    parsed_ = parse(source);
    source_ = std::string(source);
    ++parseCount_;
    return parsed_;
}

std::string MarkdownCache::stripMarkdownFence(std::string_view source) {
    // Kept in a named variable because the lines are views into it.
    const std::string trimmed = unicode::trimmingWhitespaceAndNewlines(source);
    const auto lines = splitLines(trimmed);
    // A fence needs an opening line, at least one content line and a closing line.
    if (lines.size() < 3) {
        return std::string(source);
    }
    const std::string label = unicode::lowercased(lines.front());
    // Whole lines are compared: "```MD" matches after lowercasing, "```md title" does not. On a
    // mismatch the untrimmed source is returned.
    if ((label != "```markdown" && label != "```md") || lines.back() != "```") {
        return std::string(source);
    }
    std::string inner;
    // Skips the first and last lines: "```md", "# T", "text", "```" becomes "# T\ntext".
    for (std::size_t index = 1; index + 1 < lines.size(); ++index) {
        if (index > 1) {
            inner += '\n';
        }
        inner += lines[index];
    }
    return inner;
}

std::vector<MarkdownBlock> MarkdownCache::parse(std::string_view source) {
    const std::string text = stripMarkdownFence(source);
    Reader reader;
    // Zeroed because md4c expects its ABI version to be 0 and treats a null debug callback as
    // absent.
    MD_PARSER parser{};
    parser.flags = kReaderFlags;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* data) {
        return guarded(data, [&](Reader& r) { r.enterBlock(type, detail); });
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void*, void* data) {
        return guarded(data, [&](Reader& r) { r.leaveBlock(type); });
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* data) {
        return guarded(data, [&](Reader& r) { r.enterSpan(type, detail); });
    };
    parser.leave_span = [](MD_SPANTYPE type, void*, void* data) {
        return guarded(data, [&](Reader& r) { r.leaveSpan(type); });
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* characters, MD_SIZE size, void* data) {
        return guarded(data, [&](Reader& r) { r.text(type, std::string_view(characters, size)); });
    };
    // MD_SIZE can be narrower than size_t, and the cast would then cut a huge length short and
    // parse only part of the text.
    const bool fits = text.size() <= std::numeric_limits<MD_SIZE>::max();
    if (fits && md_parse(text.data(), static_cast<MD_SIZE>(text.size()), &parser, &reader) == 0) {
        return reader.takeBlocks();
    }
    // The reader gave up: the whole text as one plain block.
    MarkdownBlock fallback;
    // This is the text after fence stripping, and the block keeps id 0.
    fallback.text.push_back(MarkdownRun{.text = text});
    return {std::move(fallback)};
}

bool isOpenableLinkAddress(std::string_view address) {
    const auto parsed = url::parse(address);
    // Schemes such as mailto or javascript are refused, as are relative addresses.
    return parsed && (parsed->scheme == "http" || parsed->scheme == "https") && !parsed->host.empty();
}

}  // namespace rizi::markdown
