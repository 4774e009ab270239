// The vendrel factories through the shared library: null host, interface names, objects usable.
#include "capturesink.h"
#include "vendrel/vendrel.h"

#include <gtest/gtest.h>

namespace {

// Makes both parsers through the exported factories and checks them from the outside. The sink in
// CaptureSink receives what the parsers report, so the failed parse() can be compared with the one
// text it must leave there. Both objects are handed back with destroy() at the end.
TEST(VendrelFactories, NullHostGivesNullAndObjectsAnswerOnlyTheirName)
{
    EXPECT_EQ(CreateQVAdpParser(nullptr), nullptr);
    EXPECT_EQ(CreateQVAdxParser(nullptr), nullptr);
    CaptureSink capture;
    QViAdpParser *adp = CreateQVAdpParser(&capture.sink);
    QViAdxParser *adx = CreateQVAdxParser(&capture.sink);
    ASSERT_NE(adp, nullptr);
    ASSERT_NE(adx, nullptr);
    EXPECT_EQ(adp->queryInterface("QViAdpParser"), static_cast<void *>(adp));
    EXPECT_EQ(adp->queryInterface("QViAuxParser"), nullptr);
    EXPECT_EQ(adx->queryInterface("QViAdxParser"), static_cast<void *>(adx));
    EXPECT_EQ(adx->queryInterface("QViAuxParser"), nullptr);
    EXPECT_EQ(adx->queryInterface("QViAdpParser"), nullptr);
    // The path must not exist: the open has to fail before any content is looked at.
    EXPECT_FALSE(adp->parse("/nonexistent/file.adp"));
    EXPECT_EQ(capture.texts(0), std::vector<std::string>{"Unable to open ADP file '/nonexistent/file.adp'"});
    adp->destroy();
    adx->destroy();
}

} // namespace
