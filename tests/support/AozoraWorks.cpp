#include "tests/support/AozoraWorks.h"

namespace {

constexpr std::string_view kRightAligned =
    "地付き and 地寄せ after text in a line: the page sets the rest in a right-aligned block, "
    "which a reader sees on a line of its own";

} // namespace

const std::vector<AozoraWork>& AozoraWorks() {
    static const std::vector<AozoraWork> works = {
        {"NotationSample",
         "aozora-sample.txt",
         "aozora-sample.html",
         TextEncoding::Cp932,
         {
             {kRightAligned,
              "　二人はそれぎり黙って風呂へはいった。（掲載誌不詳、『十番随筆』所収）",
              {"　二人はそれぎり黙って風呂へはいった。", "（掲載誌不詳、『十番随筆』所収）"}},
             {kRightAligned,
              "　まれに、きわめてまれに、天の焔を取って来てこの境界のガラス板をすっかり熔かして"
              "しまう人がある。（大正九年五月、渋柿）",
              {"　まれに、きわめてまれに、天の焔を取って来てこの境界のガラス板をすっかり熔かし"
               "てしまう人がある。",
               "（大正九年五月、渋柿）"}},
             {kRightAligned,
              "附記　この探偵小説には私が懸賞をだします。犯人を推定した最も優秀な答案に、この小"
              "説の解決篇の原稿料を呈上します。細目はいずれ、誌上に発表しますが、だいたい、九回"
              "か十回連載の予定、大いに皆さんと知恵くらべをやりましょう。当らなければ、原稿料は"
              "差上げませんよ。たいがい、差上げずに、すむでしょう。坂口安吾",
              {"附記　この探偵小説には私が懸賞をだします。犯人を推定した最も優秀な答案に、この"
               "小説の解決篇の原稿料を呈上します。細目はいずれ、誌上に発表しますが、だいたい、"
               "九回か十回連載の予定、大いに皆さんと知恵くらべをやりましょう。当らなければ、原"
               "稿料は差上げませんよ。たいがい、差上げずに、すむでしょう。",
               "坂口安吾"}},
         },
         {
             "挘",                                   // 第3水準1-84-77
             "呭",                                   // U+546D
             "（Ⅰ）",                                // 1-13-21 in 縦中横
             "繁雑な日本の étiquette も、",          // 〔e'tiquette〕
             "presqu'île",                           // 〔i^le〕 after an apostrophe
             "自女王國東度海千餘里。",               // 返り点
             "噛テ古人貧交行ノ之詩ヲ吐テ而戯序ス",   // 送り仮名 ［＃（テ）］
             "腹がへっても、ひもじゅうないとかぶり", // 傍点
             "説と（ヒロソヒイ）政治家",             // 割り注 without brackets
         }},
        // Poe, tr. 佐々木直次郎, 「群集の人」: accents, Greek gaiji by JIS X 0213 code
        // and by U+, a gaiji in a ruby base, 傍点, 地付き, 縦中横.
        {"ManOfTheCrowd",
         "56535_ruby_69925.txt",
         "56535_69978.html",
         TextEncoding::Cp932,
         {},
         {
             "de ne pouvoir être seul.",          // 〔e^tre〕 in a 地付き line
             "“es lässt sich nicht lesen”",       // 〔la:sst〕 in 横組み
             "―― \u1F71χλυς ἤ πρἱν \u1F73πῆεν４", // gaiji by code (ά and έ with oxia) and by U+
             "丈夫そうな赮らんだ顔",              // U+8D6E as a ruby base
             "あらゆる年齢の私窠子、",            // third-level kanji in a ruby base
             "洩らされようとはしない",            // 傍点
             "Jean de la Bruyére（",              // 〔Bruye're〕
             "タータリアン10の文体",              // 縦中横 in 行右小書き
             "株式仲買人――上流社会の者や、",      // ｜ before a ruby base
         }},
        // 桑原隲藏「創建清眞寺碑」: kanbun, block indents, 割り注, a fourth-level
        // kanji, U+ beyond the Basic Multilingual Plane.
        {"MosqueFoundingStele",
         "49147_ruby_46103.txt",
         "49147_47067.html",
         TextEncoding::Cp932,
         {},
         {
             "兼侍御史王鉷撰篆",         // U+9277
             "大𥦽（『慧超傳』）",       // U+259BD
             "宋の趙汝适の『諸蕃志』",   // 第4水準2-89-87
             "ゾロアスター教の祆祠",     // 第3水準1-89-22
             "屡〻長安",                 // 二の字点 1-2-22
             "竊聞俟百世而不惑者道也。", // 返り点 ［＃二］［＃一］［＃レ］
             "西域聖人＊謨默徳生孔子之後。居＊＊天方之國。", // 行右小書き
             "斡葛思（Wakkâs）",                             // 〔Wakka^s〕
             "西域阿喇必年（隋開皇己未）下至洪武甲子",       // 割り注 without brackets, ruby
             "已に Devéria, Broomhall",                      // 〔Deve'ria〕
         }},
        // 河野常吉「コロポックル説の誤謬を論ず（上）」: 割り注 in the text's own
        // brackets, a note inside a 割り注, 白丸傍点, small print.
        {"KoropokkuruUpper",
         "50753_ruby_65637.txt",
         "50753_65732.html",
         TextEncoding::Cp932,
         {},
         {
             "石製紡綞車と共に",                                 // U+7D9E
             "占守幌莚島に（他島の分は詳かならす）二百五十三名", // 割り注 in （）
             "又天明四年（西暦一七七四年）立松東作",             // a ママ note in it
             "參り候得ば、穴を掘り、上を木の皮などにてかこひ申候家段々御座候、何れも", // 白丸傍点
             "今の日高國染退の酋長",           // ｜ and ruby
             "居住したるコロポッルクが、眞に", // ママ note
             "外なかるべし。（未完）",         // small print
         }},
    };
    return works;
}

void PrintTo(const AozoraWork& work, std::ostream* out) {
    *out << work.name;
}

std::vector<std::string> CountedLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string line(text.substr(start, end - start));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

testing::AssertionResult SameLinesButAccepted(const AozoraWork& work, std::string_view cleaned,
                                              std::string_view pageText) {
    const std::vector<std::string> textLines = CountedLines(cleaned);
    const std::vector<std::string> pageLines = CountedLines(pageText);
    std::vector<bool> used(work.differences.size());
    std::size_t t = 0;
    std::size_t p = 0;
    while (t < textLines.size() && p < pageLines.size()) {
        if (textLines[t] == pageLines[p]) {
            ++t;
            ++p;
            continue;
        }
        bool known = false;
        for (std::size_t k = 0; k < work.differences.size() && !known; ++k) {
            const AozoraWorkDifference& difference = work.differences[k];
            if (difference.textLine != textLines[t] ||
                p + difference.pageLines.size() > pageLines.size())
                continue;
            known = true;
            for (std::size_t j = 0; j < difference.pageLines.size(); ++j)
                known = known && difference.pageLines[j] == pageLines[p + j];
            if (known) {
                used[k] = true;
                ++t;
                p += difference.pageLines.size();
            }
        }
        if (!known)
            return testing::AssertionFailure() << "text line " << t + 1 << ": " << textLines[t]
                                               << "\npage line " << p + 1 << ": " << pageLines[p];
    }
    if (t < textLines.size())
        return testing::AssertionFailure()
               << "the page ends first; text line " << t + 1 << ": " << textLines[t];
    if (p < pageLines.size())
        return testing::AssertionFailure()
               << "the text ends first; page line " << p + 1 << ": " << pageLines[p];
    for (std::size_t k = 0; k < used.size(); ++k) {
        if (!used[k])
            return testing::AssertionFailure()
                   << "an accepted difference no longer shows: " << work.differences[k].textLine;
    }
    return testing::AssertionSuccess();
}

testing::AssertionResult HoldsRequiredPieces(const AozoraWork& work, std::string_view textUtf8,
                                             std::string_view pageUtf8, std::string_view cleaned,
                                             std::string_view pageText) {
    for (std::string_view piece : work.required) {
        if (textUtf8.find(piece) != std::string_view::npos)
            return testing::AssertionFailure()
                   << "the text already holds " << piece << ", so it shows no notation resolved";
        if (pageUtf8.find(piece) != std::string_view::npos)
            return testing::AssertionFailure()
                   << "the page's markup already holds " << piece << ", so it shows no markup read";
        if (cleaned.find(piece) == std::string_view::npos)
            return testing::AssertionFailure() << "the cleaned text lacks " << piece;
        if (pageText.find(piece) == std::string_view::npos)
            return testing::AssertionFailure() << "the page lacks " << piece;
    }
    return testing::AssertionSuccess();
}
