/*
 * Checks readAtomEntryLinks, which reads a single Atom entry and returns its links (rel, type,
 * href) in document order, or nothing with a problem text. Only links that are direct children of
 * the entry count; deeper ones, such as a link inside a media group, are skipped. Elements are
 * matched by namespace URI, whatever the prefix, and documents with no namespaces are read too.
 * Document types, entities, any root other than entry, truncated or empty input, and input at the
 * size limit are all refused.
 */
#include "platform/services/backends/expat/AtomEntryReader.h"

#include <gtest/gtest.h>

namespace {

using plat::expat::readAtomEntryLinks;

TEST(AtomEntryReader, ReadsTheEntrysOwnLinksInOrderWithOrWithoutNamespaces) {
    const std::string entry =
        "<?xml version='1.0'?>"
        "<a:entry xmlns:a='urn:x-atom' xmlns:m='urn:x-media'><a:id>v1</a:id>"
        "<a:link rel='alternate' type='text/html' href='https://video.example/w?v=1&amp;f=u'/>"
        "<m:group><a:link rel='nested' href='https://video.example/no'/></m:group>"
        "<link xmlns='urn:x-atom' rel='self' href='https://127.0.0.1/e/1'/></a:entry>";
    const auto links = readAtomEntryLinks(entry);
    ASSERT_TRUE(links);
    // The link inside m:group is not a direct child of the entry and is left out.
    ASSERT_EQ(links->size(), 2u) << "only the entry's own links";
    EXPECT_EQ((*links)[0].rel, "alternate");
    EXPECT_EQ((*links)[0].type, "text/html");
    // The &amp; in the attribute comes back decoded as a plain &.
    EXPECT_EQ((*links)[0].href, "https://video.example/w?v=1&f=u");
    // This link uses a default namespace equal to the a: prefix's URI, so it counts as an entry
    // link.
    EXPECT_EQ((*links)[1].rel, "self");
    EXPECT_EQ((*links)[1].href, "https://127.0.0.1/e/1");

    // Without any namespace declarations the bare element names are still accepted.
    const auto bare = readAtomEntryLinks("<entry><link href='x'/></entry>");
    ASSERT_TRUE(bare);
    ASSERT_EQ(bare->size(), 1u);
    EXPECT_EQ((*bare)[0].href, "x");
}

TEST(AtomEntryReader, RefusesDocumentTypesEntitiesOtherRootsAndOversizedText) {
    // Each case pairs a label with text that must be refused. The entity cases cover an internal
    // expansion, an external file and an external document type; "too large" puts kAtomEntryLimit
    // spaces between the tags, so the whole text is over the limit.
    const std::pair<const char*, std::string> cases[] = {
        {"internal entities", "<!DOCTYPE entry [<!ENTITY a 'aaaaaaaa'><!ENTITY b "
                              "'&a;&a;&a;&a;'>]><entry><link href='&b;'/></entry>"},
        {"an external entity",
         "<!DOCTYPE entry [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><entry>&x;</entry>"},
        {"an external document type", "<!DOCTYPE entry SYSTEM 'entry.dtd'><entry/>"},
        {"an undeclared entity", "<entry><link href='&x;'/></entry>"},
        {"a feed", "<feed><entry><link href='x'/></entry></feed>"},
        {"cut short", "<entry><link href='x'/>"},
        {"empty", ""},
        {"too large", "<entry>" + std::string(plat::expat::kAtomEntryLimit, ' ') + "</entry>"},
    };
    for (const auto& [name, text] : cases) {
        std::string problem;
        // A refusal must also fill in the problem text.
        EXPECT_FALSE(readAtomEntryLinks(text, &problem)) << name;
        EXPECT_FALSE(problem.empty()) << name;
    }
}

} // namespace
