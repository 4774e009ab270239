// A program linked against libsenthik by its 32-bit name parses a file the way the flash runner
// does (DATA section only, no includes, no checks) and reads the members.
#include "senthikdata.h"

#include <gtest/gtest.h>

TEST(SenthikLinkedUser, ReadsTheDataSection)
{
    SenthikData data;
    const QString name = QStringLiteral(QV_SOURCE_DIR "/data/data_only.senthik");
    ASSERT_EQ(data.parse(name, SenthikParseData, false, false), 0) << data.GetSyntaxErrors().join('|').toStdString();
    ASSERT_NE(data.operation, nullptr);
    EXPECT_STREQ(data.operation->name, "Erase Flash");
    ASSERT_EQ(data.useConfigs->count(), 1u);
    SenthikDataLine* line = data.useConfigs->first()->items->first();
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->testVector, nullptr);
    EXPECT_STREQ(line->testVector->data, "0101");
    EXPECT_EQ(data.fileName, name);
}
