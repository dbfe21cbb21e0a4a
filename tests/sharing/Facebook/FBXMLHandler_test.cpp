// Reading REST answers: the XML shapes the interface sends, its error answers, and
// documents the reader must refuse.
#include "sharing/Facebook/FBRequest.h"

#include "platform/foundation/XMLParser.h"

#include <gtest/gtest.h>

using plat::PropertyValue;
using Dict = PropertyValue::Dictionary;
using Array = PropertyValue::Array;

TEST(FBXMLHandlerTest, AnswersBecomeStringsDictionariesArraysAndNull) {
    // The root's content decides the value: text alone gives a string (whitespace kept), child
    // elements a dictionary where a repeated name keeps its last value and text before children
    // wins, an empty root null, and list="true" an array holding a one-entry dictionary for a text
    // child, the child's own dictionary for one with elements, and null for an empty one.
    struct Case {
        const char* xml;
        PropertyValue expected;
    } cases[] = {
        {"<?xml version=\"1.0\"?><r>1</r>", "1"},
        {"<r>  a &amp; b\n</r>", "  a & b\n"},
        {"<r list=\"true\"></r>", Array{}},
        {"<r/>", PropertyValue()},
        {"<r>\n  <a>x</a>\n  <b><c>y</c></b>\n  <e/>\n</r>",
         Dict{{"a", "x"}, {"b", Dict{{"c", "y"}}}, {"e", PropertyValue()}}},
        {"<r><a>1</a><a>2</a></r>", Dict{{"a", "2"}}},
        {"<r list=\"true\"><uid>1</uid><uid>2</uid></r>", Array{Dict{{"uid", "1"}}, Dict{{"uid", "2"}}}},
        {"<r list=\"true\"><v><a>1</a></v><v/></r>", Array{Dict{{"a", "1"}}, PropertyValue()}},
        {"<r>text<a>dropped</a></r>", "text"},
        {"<r><![CDATA[<b>]]></r>", "<b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        FBError error;
        std::optional<PropertyValue> value = FBRequest::parseXMLResponse(c.xml, &error);
        ASSERT_TRUE(value) << error.localizedDescription;
        EXPECT_EQ(*value, c.expected);
    }
}

TEST(FBXMLHandlerTest, AnErrorResponseIsAFailureWithTheServersCode) {
    // Used whenever error_msg is missing, whatever the code.
    const std::string kNoReason = "The social network refused the call without giving a reason.";
    struct Case {
        // error_code is read as a leading integer, so " 4x" gives 4 and a missing one 0;
        // request_args goes through the same list reading as answers do.
        const char* xml;
        int64_t code;
        std::string message;
        PropertyValue args;
    } cases[] = {
        {"<error_response><error_code>102</error_code><error_msg>Session key invalid</error_msg>"
         "<request_args list=\"true\"><arg><key>method</key><value>pages.isFan</value></arg></request_args>"
         "</error_response>",
         102, "Session key invalid", Array{Dict{{"key", "method"}, {"value", "pages.isFan"}}}},
        // Without the server's message, the client's words: an alert never shows a bare code.
        {"<error_response><error_code> 4x</error_code></error_response>", 4, kNoReason, PropertyValue()},
        {"<error_response/>", 0, kNoReason, PropertyValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        FBError error;
        // An error response yields no value at all; the failure comes only through the error, in
        // the REST domain.
        EXPECT_FALSE(FBRequest::parseXMLResponse(c.xml, &error));
        EXPECT_EQ(error.domain, kFBRESTErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.localizedDescription, c.message);
        EXPECT_EQ(error.requestArgs, c.args);
    }
}

TEST(FBXMLHandlerTest, MalformedHostileAndOversizedDocumentsAreRefused) {
    std::string deep;
    // 300 unclosed nested tags: the expected code is the nesting limit's, not an unclosed-document
    // error.
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    struct Case {
        const char* what;
        std::string xml;
        int64_t code; // 0: any well-formedness error of the reader
    } cases[] = {
        {"unclosed", "<r><a>1</r>", 0},
        {"empty", "", 0},
        {"HTML", "<html><body><p>Bad gateway<br></body></html>", 0},
        {"external entity", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
         plat::kXMLParserDTDRefused},
        {"entity expansion",
         "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;&b;</r>",
         plat::kXMLParserDTDRefused},
        {"undeclared entity", "<r>&x;</r>", 0},
        {"too large", "<r>" + std::string(1 << 20, ' ') + "</r>", plat::kXMLParserDocumentTooLarge},
        {"nested too deeply", deep, plat::kXMLParserNestingTooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FBError error;
        EXPECT_FALSE(FBRequest::parseXMLResponse(c.xml, &error));
        EXPECT_EQ(error.domain, plat::kXMLParserErrorDomain);
        // For the cases marked 0 only a positive code is required.
        if (c.code)
            EXPECT_EQ(error.code, c.code);
        else
            EXPECT_GT(error.code, 0);
        // Each refusal must carry a description, whatever its code.
        EXPECT_FALSE(error.localizedDescription.empty());
    }
}
