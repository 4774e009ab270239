// The name look-ups that the check and the writer share: the first record of each name in the
// board's lists, so that a board checked and written in one go indexes its lists once.
#pragma once

#include <bnfboard/bnffile.h>
#include <bnfboard/nameindex.h>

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
};

// The integrity check over the look-ups given (built from the board as it stands); they answer for
// the checked board when it returns.
void CheckWith(CBnfFile &file, CBoardLookups &look);
// The contents of the Bnf file, names resolved through the look-ups given.
void WriteContentsWith(CBnfFile &file, CBoardLookups &look, const char *producer, int forced);

} // namespace Xnf
