// The gaiji and accent rules held to the tables Aozora Bunko publishes
// (tests/data/aozora2html): every code of JIS X 0213:2004 as a gaiji note, and
// every accent decomposition, with every pair the table leaves out.

#include "base/Cp932Codec.h"
#include "base/Utf8.h"
#include "conversion/AozoraCleanup.h"
#include "tests/support/Cp932Text.h"
#include "tests/support/TestFiles.h"

#include <gtest/gtest.h>
#include <yaml.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A YAML file read whole with libyaml.
class YamlDocument {
  public:
    explicit YamlDocument(const std::string& bytes) {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(bytes.data()),
                                     bytes.size());
        loaded_ = yaml_parser_load(&parser, &document_) != 0;
        yaml_parser_delete(&parser);
    }
    ~YamlDocument() {
        if (loaded_)
            yaml_document_delete(&document_);
    }
    YamlDocument(const YamlDocument&) = delete;
    YamlDocument& operator=(const YamlDocument&) = delete;

    yaml_node_t* Root() { return loaded_ ? yaml_document_get_root_node(&document_) : nullptr; }
    yaml_node_t* Node(int index) { return yaml_document_get_node(&document_, index); }

    static std::string Scalar(const yaml_node_t* node) {
        if (node == nullptr || node->type != YAML_SCALAR_NODE)
            return {};
        return std::string(reinterpret_cast<const char*>(node->data.scalar.value),
                           node->data.scalar.length);
    }

  private:
    yaml_document_t document_{};
    bool loaded_ = false;
};

struct Code {
    int plane;
    int row;
    int cell;
    auto operator<=>(const Code&) const = default;
};

// "1-01-17", with the leading ":" the table's keys have.
bool ReadCode(std::string_view text, Code& code) {
    if (text.starts_with(':'))
        text.remove_prefix(1);
    return std::sscanf(std::string(text).c_str(), "%d-%d-%d", &code.plane, &code.row, &code.cell) ==
           3;
}

// "&#x304B;&#x309A;" as UTF-8.
std::string ReadReferences(std::string_view text) {
    std::string utf8;
    for (std::size_t at = 0; (at = text.find("&#x", at)) != std::string_view::npos;) {
        const std::size_t end = text.find(';', at);
        utf8::Append(utf8, static_cast<char32_t>(std::stoul(
                               std::string(text.substr(at + 3, end - at - 3)), nullptr, 16)));
        at = end;
    }
    return utf8;
}

// The published JIS X 0213:2004 table: code to character, in UTF-8.
const std::map<Code, std::string>& GaijiTable() {
    static const std::map<Code, std::string> table = [] {
        std::map<Code, std::string> read;
        YamlDocument document(TestData("aozora2html/jis2ucs.yml"));
        yaml_node_t* root = document.Root();
        if (root == nullptr || root->type != YAML_MAPPING_NODE) {
            ADD_FAILURE() << "jis2ucs.yml is no mapping";
            return read;
        }
        for (yaml_node_pair_t* pair = root->data.mapping.pairs.start;
             pair < root->data.mapping.pairs.top; ++pair) {
            Code code{};
            const std::string key = YamlDocument::Scalar(document.Node(pair->key));
            EXPECT_TRUE(ReadCode(key, code)) << key;
            read[code] = ReadReferences(YamlDocument::Scalar(document.Node(pair->value)));
        }
        return read;
    }();
    return table;
}

struct Accent {
    std::string sequence;
    std::string character; // UTF-8
};

// The published accent table: the keys of nested mappings spell a sequence,
// and each leaf is [ "1-09/1-09-63", name ], the code of its character.
std::vector<Accent> AccentTable() {
    std::vector<Accent> accents;
    YamlDocument document(TestData("aozora2html/accent_table.yml"));
    const auto walk = [&](auto& self, yaml_node_t* node, const std::string& sequence) -> void {
        if (node->type == YAML_SEQUENCE_NODE) {
            const std::string code =
                YamlDocument::Scalar(document.Node(*node->data.sequence.items.start));
            Code parsed{};
            ASSERT_TRUE(ReadCode(code.substr(code.find('/') + 1), parsed)) << code;
            accents.push_back({sequence, GaijiTable().at(parsed)});
            return;
        }
        ASSERT_EQ(node->type, YAML_MAPPING_NODE) << sequence;
        for (yaml_node_pair_t* pair = node->data.mapping.pairs.start;
             pair < node->data.mapping.pairs.top; ++pair)
            self(self, document.Node(pair->value),
                 sequence + YamlDocument::Scalar(document.Node(pair->key)));
    };
    yaml_node_t* root = document.Root();
    if (root == nullptr) {
        ADD_FAILURE() << "accent_table.yml cannot be read";
        return accents;
    }
    walk(walk, root, "");
    return accents;
}

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        lines.emplace_back(text.substr(at, end - at));
        at = end == std::string_view::npos ? text.size() : end + 2;
    }
    return lines;
}

// One line per case: the input in UTF-8 and what the clean-up must give.
struct Line {
    std::string input;
    std::string expected;
    // The line gives one produced character, which may be two code points (a
    // kana and a combining mark); otherwise each code point stands alone.
    bool oneCharacter = false;
};

struct Produced {
    std::size_t line;
    std::u32string character;
    bool operator==(const Produced&) const = default;
};

// Runs the lines as one text in both encodings. In code page 932 a produced
// character that the code page cannot hold is "?" and is reported with its
// line; the inputs are all code page 932 text.
void ExpectLines(const std::vector<Line>& lines, const AozoraOptions& options) {
    std::string utf8;
    for (const Line& line : lines)
        utf8 += line.input + "\r\n";

    const AozoraCleanupResult fromUtf8 = CleanAozora(utf8, TextEncoding::Utf8, options);
    const std::vector<std::string> utf8Lines = Lines(fromUtf8.text);
    ASSERT_EQ(utf8Lines.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(utf8Lines[i], lines[i].expected) << lines[i].input;

    const AozoraCleanupResult fromCp932 = CleanAozora(Cp932Of(utf8), TextEncoding::Cp932, options);
    const std::vector<std::string> cp932Lines = Lines(fromCp932.text);
    ASSERT_EQ(cp932Lines.size(), lines.size());
    std::vector<Produced> unheld;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const std::u32string expected = CodePointsOf(line.expected);
        std::string bytes;
        if (line.expected == line.input) {
            bytes = Cp932Of(line.input);
        } else if (line.oneCharacter) {
            bool held = true;
            for (const char32_t c : expected)
                held = held && HeldByCp932(c);
            bytes = held ? Cp932Of(line.expected) : "?";
            if (!held)
                unheld.push_back({i + 1, expected});
        } else {
            for (const char32_t c : expected) {
                if (HeldByCp932(c))
                    bytes += cp932::Encode(std::u16string(1, static_cast<char16_t>(c)));
                else {
                    bytes += '?';
                    unheld.push_back({i + 1, std::u32string(1, c)});
                }
            }
        }
        EXPECT_EQ(cp932Lines[i], bytes) << line.input;
    }
    std::vector<Produced> reported;
    for (const UnencodableCharacter& character : fromCp932.unencodable)
        reported.push_back({character.place.line, character.character});
    EXPECT_TRUE(reported == unheld)
        << reported.size() << " reported, " << unheld.size() << " expected";
}

TEST(PublishedTablesTest, TheTablesAreWhole) {
    EXPECT_EQ(GaijiTable().size(), 11233u);
    EXPECT_EQ(AccentTable().size(), 72u);
}

// Every cell of both planes as a gaiji note, the way texts write codes
// ("1-1-17", no leading zeros): a code of the table gives its character, any
// other cell keeps its note with a warning.
TEST(PublishedTablesTest, EveryJisX0213CodeAsAGaijiNote) {
    const std::map<Code, std::string>& table = GaijiTable();
    ASSERT_FALSE(table.empty());
    std::vector<Line> lines;
    std::size_t outside = 0;
    for (int plane = 1; plane <= 2; ++plane) {
        for (int row = 1; row <= 94; ++row) {
            for (int cell = 1; cell <= 94; ++cell) {
                const std::string note = "※［＃「字」、" + std::to_string(plane) + "-" +
                                         std::to_string(row) + "-" + std::to_string(cell) + "］";
                const auto entry = table.find({plane, row, cell});
                if (entry == table.end())
                    ++outside;
                lines.push_back({note, entry == table.end() ? note : entry->second, true});
            }
        }
    }
    AozoraOptions options;
    options.gaiji = true;
    ExpectLines(lines, options);

    const AozoraCleanupResult result =
        CleanAozora(lines[0].input + "\r\n" + "※［＃「字」、2-2-1］", TextEncoding::Utf8, options);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].kind, AozoraWarningKind::GaijiNotInTable);
    EXPECT_EQ(outside, 2u * 94 * 94 - 11233);
}

// Each of the 72 entries in an accent span gives its character.
TEST(PublishedTablesTest, EveryAccentOfTheTable) {
    const std::vector<Accent> accents = AccentTable();
    ASSERT_EQ(accents.size(), 72u);
    std::vector<Line> lines;
    for (const Accent& accent : accents)
        lines.push_back({"〔" + accent.sequence + "〕", accent.character});
    AozoraOptions options;
    options.accents = true;
    ExpectLines(lines, options);
}

// Nothing but the table: every letter, "!" and "?" followed by every mark,
// and every two letters followed by "&", read literally: a sequence of the
// table becomes its character wherever it starts, anything else stays.
TEST(PublishedTablesTest, NothingButTheAccentTable) {
    std::map<std::string, std::string> table;
    for (const Accent& accent : AccentTable())
        table[accent.sequence] = accent.character;
    ASSERT_EQ(table.size(), 72u);
    std::string firsts = "!?";
    for (char c = 'A'; c <= 'Z'; ++c)
        firsts += {c, static_cast<char>(c + 'a' - 'A')};
    const std::string marks = "`'^~:&,/_@\\";

    std::vector<Line> lines;
    // "e'" makes each span one with accents, so that its brackets go.
    for (const char first : firsts) {
        for (const char mark : marks) {
            const std::string pair{first, mark};
            const auto entry = table.find(pair);
            lines.push_back(
                {"〔e'" + pair + "〕", "é" + (entry == table.end() ? pair : entry->second)});
        }
        for (const char second : firsts) {
            const std::string three{first, second, '&'};
            std::string expected = "é";
            if (const auto entry = table.find(three); entry != table.end())
                expected += entry->second;
            else if (const auto pair = table.find(three.substr(1)); pair != table.end())
                expected += three.substr(0, 1) + pair->second;
            else
                expected += three;
            lines.push_back({"〔e'" + three + "〕", expected});
        }
    }
    AozoraOptions options;
    options.accents = true;
    ExpectLines(lines, options);
}

} // namespace
