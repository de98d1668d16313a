// Writes the fact emoji catalogue at build time: one line per emoji of Unicode's emoji test file
// that the colour emoji font draws as one glyph, as "id TAB glyph TAB name". The id is the
// emoji's code points in lower-case hexadecimal joined by "-", stable across data releases.
// Only fully-qualified emoji are taken; skin-tone components and sequences that carry a skin
// tone are left out, since a fact's emoji never states a skin tone.
//
// Usage: rizi-emoji-catalog EMOJI_TEST_FILE FONT_FILE OUTPUT_FILE

#include <hb.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool isSkinTone(char32_t c) {
    return c >= 0x1F3FB && c <= 0x1F3FF;
}

// True when the font shapes `glyph` into exactly one glyph that it has.
bool drawsAsOneGlyph(hb_font_t* font, const std::string& glyph) {
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(), hb_buffer_destroy);
    hb_buffer_add_utf8(buffer.get(), glyph.data(), static_cast<int>(glyph.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer.get());
    hb_shape(font, buffer.get(), nullptr, 0);
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    return count == 1 && infos[0].codepoint != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: rizi-emoji-catalog EMOJI_TEST_FILE FONT_FILE OUTPUT_FILE\n";
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::cerr << "cannot read " << argv[1] << " (scripts/install-deps installs unicode-data)\n";
        return 1;
    }
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(argv[2]);
    if (blob == nullptr) {
        std::cerr << "cannot read " << argv[2] << " (scripts/install-deps installs fonts-noto-color-emoji)\n";
        return 1;
    }
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);

    std::ostringstream out;
    std::string line;
    std::string group;
    std::size_t kept = 0;
    while (std::getline(input, line)) {
        if (line.rfind("# group:", 0) == 0) {
            group = trimmed(line.substr(8));
            continue;
        }
        if (line.empty() || line[0] == '#' || group == "Component") continue;
        const auto semicolon = line.find(';');
        const auto hash = line.find('#');
        if (semicolon == std::string::npos || hash == std::string::npos || hash < semicolon) continue;
        if (trimmed(line.substr(semicolon + 1, hash - semicolon - 1)) != "fully-qualified") continue;

        std::istringstream points(line.substr(0, semicolon));
        std::string point;
        std::string id;
        std::string glyph;
        bool toned = false;
        while (points >> point) {
            const auto value = static_cast<char32_t>(std::stoul(point, nullptr, 16));
            toned = toned || isSkinTone(value);
            appendUtf8(glyph, value);
            std::string lower = point;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            id += (id.empty() ? "" : "-") + lower;
        }
        if (toned || glyph.empty()) continue;
        // "# 😀 E1.0 grinning face": the name follows the version.
        const std::string comment = line.substr(hash + 1);
        const auto version = comment.find(" E");
        if (version == std::string::npos) continue;
        const auto nameStart = comment.find(' ', version + 1);
        if (nameStart == std::string::npos) continue;
        const std::string name = trimmed(comment.substr(nameStart + 1));
        if (name.empty() || !drawsAsOneGlyph(font, glyph)) continue;
        out << id << '\t' << glyph << '\t' << name << '\n';
        ++kept;
    }
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);

    if (kept == 0) {
        std::cerr << "no emoji passed the single-glyph test\n";
        return 1;
    }
    std::ofstream output(argv[3], std::ios::binary | std::ios::trunc);
    output << out.str();
    if (!output) {
        std::cerr << "cannot write " << argv[3] << '\n';
        return 1;
    }
    return 0;
}
