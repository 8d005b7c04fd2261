// The installation's help: a page for every help key that a module, pin or
// parameter of the factory gives, a page for every folder of the module
// library, and every page well-formed with links that lead somewhere.
#include "engine/CompoundModule.h"
#include "engine/DspModuleFactory.h"
#include "modules/ModuleLibraries.h"
#include "tests/content/ContentTestSupport.h"
#include "workbench/shell/Catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace content;

namespace
{

// Every help key of the factory, with one place that gives it.
std::map<std::string, std::string> factoryHelpKeys()
{
    // Registration runs first, so that hasCreator below answers for every module type.
    registerAllModules();
    std::map<std::string, std::string> keys;
    auto fx = std::make_unique<CompoundModule>(kCompoundTypeId, "keys", 44100u, nullptr, 0);
    DspModuleFactory& factory = DspModuleFactory::instance();
    // Type ids are scanned from 0 up to and including kCompoundTypeId; ids without a creator are
    // skipped, and so are not counted as failures.
    for (int id = 0; id <= kCompoundTypeId; ++id)
    {
        if (!factory.hasCreator(id))
            continue;
        ADspModule* m = fx->addModule(id);
        if (!m)
        {
            ADD_FAILURE() << "type " << id << " was not created";
            continue;
        }
        const std::string where = "type " + std::to_string(id) + " (" + m->getName() + ")";
        // emplace keeps the first place that gives a key, so a key given by several modules, pins
        // or parameters appears once, named by the first one met in scan order.
        keys.emplace(m->getHelpKey(), where);
        auto note = [&](const ADspConnectable* item)
        { keys.emplace(item->getHelpKey(), where + " " + item->getName()); };
        for (const ADspParam* p : m->getParams())
            note(p);
        for (const InputPinM* p : m->getAllMonoInputs())
            note(p);
        for (const InputPinS* p : m->getStereoInputs())
            note(p);
        for (const OutputPinM* p : m->getMonoOutputs())
            note(p);
        for (const OutputPinS* p : m->getStereoOutputs())
            note(p);
    }
    return keys;
}

// A small well-formedness check of the HTML subset the help uses: every
// element but the void ones is closed, in order; attribute values are
// quoted; a "&" starts an entity. Answers the first fault, "" when none.
std::string wellFormedFault(const std::string& page)
{
    // Void elements never take a closing tag, so they are not pushed on the stack of open
    // elements.
    static const std::set<std::string> kVoid = {"br", "hr", "img", "meta", "link", "input"};
    std::vector<std::string> open;
    size_t i = 0;
    while (i < page.size())
    {
        const char c = page[i];
        if (c == '&')
        {
            const size_t semi = page.find(';', i);
            // An entity needs its ';' at most 8 characters after the '&': "&amp;" has it 4 after
            // and passes, while "Sample & Hold" has no ';' at all and fails.
            if (semi == std::string::npos || semi - i > 8)
                return "a bare & at " + std::to_string(i);
            i = semi + 1;
            continue;
        }
        // Tags are consumed whole below, so any '>' reached here stands outside a tag, as in "a >
        // b".
        if (c == '>')
            return "a bare > at " + std::to_string(i);
        if (c != '<')
        {
            ++i;
            continue;
        }
        const size_t end = page.find('>', i);
        // A '<' with no later '>' ends the check, as in "<p".
        if (end == std::string::npos)
            return "an unclosed tag at " + std::to_string(i);
        std::string tag = page.substr(i + 1, end - i - 1);
        i = end + 1;
        // A '<' inside the tag text means a tag began before the previous one was closed.
        if (tag.empty() || tag.find('<') != std::string::npos)
            return "a broken tag <" + tag + ">";
        const bool closing = tag[0] == '/';
        // The name runs from after an optional '/' to the first space, tab, newline or '/' found
        // from index 1: "br/" gives "br", and "/p" finds no delimiter, so npos - 1 is still huge
        // and substr takes "p".
        std::string name = tag.substr(closing ? 1 : 0, tag.find_first_of(" \t\n/", 1) - (closing ? 1 : 0));
        // Lowercased so that <P> and </p> match.
        for (char& ch : name)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos)
            return "a bad element name in <" + tag + ">";
        // Attribute values are quoted: an even number of quotes.
        if (std::count(tag.begin(), tag.end(), '"') % 2 != 0)
            return "unbalanced quotes in <" + tag + ">";
        if (closing)
        {
            // A closing tag must match the innermost open element: "<b><i>crossed</b></i>" fails
            // at "</b>", which would close <i>.
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " +
                       (open.empty() ? std::string("nothing") : "<" + open.back() + ">");
            open.pop_back();
        }
        else if (!kVoid.count(name))
            open.push_back(name);
    }
    // Whatever stays open at the end is reported, the innermost first, as in "<p>unclosed".
    if (!open.empty())
        return "<" + open.back() + "> is never closed";
    return "";
}

// The targets of a page's links ("href" values).
std::vector<std::string> linkTargets(const std::string& page)
{
    std::vector<std::string> targets;
    size_t at = 0;
    // Only double-quoted href values are found; the search resumes at each value's closing quote.
    while ((at = page.find("href=\"", at)) != std::string::npos)
    {
        // 6 is the length of href=" .
        at += 6;
        const size_t end = page.find('"', at);
        // A value with no closing quote ends the scan.
        if (end == std::string::npos)
            break;
        targets.push_back(page.substr(at, end - at));
        at = end;
    }
    return targets;
}

TEST(HelpContent, EveryHelpKeyOfTheFactoryHasItsPage)
{
    const auto keys = factoryHelpKeys();
    // A floor on the count keeps the test from passing when hardly any module was built.
    ASSERT_GT(keys.size(), 200u);
    for (const auto& [key, where] : keys)
    {
        // An empty key stops the test at once instead of probing a page with no name.
        ASSERT_FALSE(key.empty()) << where << " gives an empty help key";
        EXPECT_TRUE(fs::is_regular_file(installDir() / "Help" / "Mods" / (key + ".html")))
            << "no page for " << key << ", given by " << where;
    }
}

TEST(HelpContent, EveryLibraryItemHasItsPage)
{
    // "Basic modules" and every folder and module of the library's catalogue.
    EXPECT_TRUE(fs::is_regular_file(installDir() / "Help" / catalogueFolderHelp(kBasicModulesLabel)));
    int folders = 0;
    for (const CatalogueNode& n : moduleCatalogue())
    {
        // Each node's helpPage is relative to the Help folder.
        const fs::path page = installDir() / "Help" / n.helpPage;
        ASSERT_TRUE(fs::is_regular_file(page)) << n.label << ": " << page;
        // Nodes with kNoModuleTypeId are folders; only folders must carry their label as the page
        // title.
        if (n.typeId == kNoModuleTypeId)
        {
            ++folders;
            EXPECT_NE(readText(page).find("<title>" + n.label + "</title>"), std::string::npos) << page;
        }
    }
    // An exact count, so adding or removing a library folder means changing it.
    EXPECT_EQ(folders, 24);
}

TEST(HelpContent, ModulePagesSayWhatTheModuleIsAndHowItIsUsed)
{
    // A sample of module pages across the library: each has its own
    // description, its parameters with their ranges, its latency and an example.
    const std::pair<const char*, const char*> cases[] = {
        {"Volume", "Vol"},           {"AMixerS", "32 samples"},
        {"CombBank", "Damp"},        {"LimiterModule", "Lookahead"},
        {"DspModulator2", "Period"}, {"MidiNote", "Legato"},
    };
    // Each page's first paragraph goes into a set; the size check at the end fails when two sample
    // pages share it.
    std::set<std::string> descriptions;
    for (const auto& [key, fact] : cases)
    {
        const std::string page = readText(installDir() / "Help" / "Mods" / (std::string(key) + ".html"));
        // Every sampled page needs all three headings, besides its own fact.
        for (const char* part : {"<b>Latency:</b>", "<b>Example:</b>", "<b>In the library:</b>"})
            EXPECT_NE(page.find(part), std::string::npos) << key << " lacks " << part;
        EXPECT_NE(page.find(fact), std::string::npos) << key << " lacks " << fact;
        const size_t p = page.find("<p>");
        descriptions.insert(page.substr(p, page.find("</p>", p) - p));
    }
    EXPECT_EQ(descriptions.size(), std::size(cases)); // no shared boilerplate as description
}

TEST(HelpContent, EveryPageIsWellFormedAndEveryLinkResolves)
{
    const auto pages = helpPages();
    ASSERT_GT(pages.size(), 250u);
    int links = 0;
    for (const fs::path& page : pages)
    {
        const std::string text = readText(page);
        EXPECT_EQ(wellFormedFault(text), "") << page;
        EXPECT_NE(text.find("<title>"), std::string::npos) << page;
        EXPECT_EQ(text.find("<script"), std::string::npos) << page;
        EXPECT_EQ(text.find("stylesheet"), std::string::npos) << page;
        for (const std::string& target : linkTargets(text))
        {
            // rfind with position 0 is a prefix test; external links are neither checked nor
            // counted.
            if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 ||
                target.rfind("mailto:", 0) == 0)
                continue;
            ++links;
            // As the case at the end shows, decodeTarget percent-decodes and drops the fragment:
            // "../Basic%20modules.html#top" becomes "../Basic modules.html". An empty result is a
            // fragment-only link.
            const std::string path = decodeTarget(target);
            if (path.empty())
                continue; // a link within the page
            // The raw target is checked, so a space must be written as %20 in the page.
            EXPECT_EQ(target.find(' '), std::string::npos) << page << ": unescaped space in " << target;
            // Targets resolve against the folder of the page that holds them.
            EXPECT_TRUE(fs::is_regular_file(page.parent_path() / path)) << page << ": " << target;
        }
    }
    // In-page links count toward this floor too.
    EXPECT_GT(links, 1000);
}

TEST(HelpContent, TheWellFormednessCheckFindsTheFaultsItLooksFor)
{
    // Each case pairs a page with whether the check should pass it.
    const std::pair<const char*, bool> cases[] = {
        {"<html><body><p>a<br>b</p></body></html>", true},
        {"<p>Sample &amp; Hold</p>", true},
        {"<p>unclosed", false},
        {"<b><i>crossed</b></i>", false},
        {"<p>Sample & Hold</p>", false},
        {"<a href=\"x.html>x</a>", false},
        {"a > b", false},
        {"<p", false},
    };
    for (const auto& [page, good] : cases)
        EXPECT_EQ(wellFormedFault(page).empty(), good) << page;
    EXPECT_EQ(decodeTarget("../Basic%20modules.html#top"), "../Basic modules.html");
}

} // namespace
