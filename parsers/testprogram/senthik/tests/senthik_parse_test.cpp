#include "senthikdata.h"
#include <gtest/gtest.h>
TEST(Smoke, Full) {
  SenthikData d;
  int r = d.parse(QV_SOURCE_DIR "/data/full.senthik", SenthikParseFile, false, true);
  for (auto& e : d.syntaxErrors) printf("ERR %s\n", qPrintable(e));
  EXPECT_EQ(r, 0);
  printf("configs %u net %u ctrl %u uc %u\n", d.configs->count(), d.accessTable->count(), d.controlMap->count(), d.useConfigs->count());
  if (d.useConfigs->first()) for (auto* l = d.useConfigs->first()->items->first(); l; l = d.useConfigs->first()->items->next()) printf("kind %u\n", l->kind);
}
