// The name look-ups that the check and the writer share: the first record of each name in the
// board's lists, so that a board checked and written in one go indexes its lists once.
#pragma once

#include <bnfboard/bnffile.h>
#include <bnfboard/nameindex.h>

#include <vector>

namespace Xnf {

struct CBoardLookups {
    explicit CBoardLookups(CBnfFile &file)
        : layers(file.m_layers), graphics(file.m_graphics), padstacks(file.m_padstacks),
          components(file.m_components)
    {
    }
    // After records were removed (and none added): the lists that lost some are indexed afresh.
    void Refresh(CBnfFile &file)
    {
        layers.Refresh(file.m_layers);
        graphics.Refresh(file.m_graphics);
        padstacks.Refresh(file.m_padstacks);
        components.Refresh(file.m_components);
    }

    CNameIndex<CBnfLayer> layers;
    CNameIndex<CGraphic> graphics;
    CNameIndex<CBnfPadstack> padstacks;
    CNameIndex<CBnfComponent> components;
    CListPositions<CBnfPin> pins; // neither the check nor the writer removes a pin

    // Positions the check found that the writer would look up again, in the order both walk them:
    // the padstack of every pin (components, then their pins), the component and pin of every pin
    // reference it kept (nets, then their references). The check removes no padstack, component or
    // pin after it found them, so they hold for a write that follows the check with nothing between
    // (as Write does); `recorded` says that they are complete.
    std::vector<int32_t> pinPadstacks;
    std::vector<int32_t> pinRefPositions; // component and pin, two per reference
    bool recorded = false;
};

// The integrity check over the look-ups given (built from the board as it stands); they answer for
// the checked board when it returns.
void CheckWith(CBnfFile &file, CBoardLookups &look);
// The contents of the Bnf file, names resolved through the look-ups given.
void WriteContentsWith(CBnfFile &file, CBoardLookups &look, const char *producer, int forced);

} // namespace Xnf
