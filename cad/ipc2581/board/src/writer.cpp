// The Bnf writer: header, then the layers, graphics, padstacks, components and nets sections, every
// name written as the position of the first record of that name.
#include "lookups.h"

#include <xnf/sealedfile.h>

#include <optional>

namespace Xnf {

namespace {

// Writes the board in one forward pass. The two position pointers move on as pins and references
// are written and are never set back, so one Writer serves one call of Contents.
class Writer {
public:
    Writer(CBnfFile &file, CBoardLookups &look)
        : m_file(file), m_stream(file.m_stream), m_layers(look.layers), m_graphics(look.graphics),
          m_padstacks(look.padstacks), m_components(look.components), m_pins(look.pins)
    {
        // Unless the check's positions are complete and fit the board, both pointers stay null and
        // names are looked up instead. A board without pins may also yield a null pointer from an
        // empty vector, which does no harm as there is then no pin to write.
        if (look.recorded && Recorded(look)) {
            m_pinPadstacks = look.pinPadstacks.data();
            m_pinRefPositions = look.pinRefPositions.data();
        }
    }

    void Parts(CList<CBnfGraphicPart *> &parts)
    {
        m_stream.WriteInt(parts.GetCount());
        for (int32_t i = 0; i < parts.GetCount(); ++i) {
            CBnfGraphicPart &part = *parts.ElementAt(i);
            m_stream.WriteInt(m_layers.IndexOf(part.m_layer)).WriteInt(m_graphics.IndexOf(part.m_graphic));
        }
    }

    // Writes the same layout as the other overload, a count and then the parts, but does not call
    // Get() when there are none.
    void Parts(CPartsOnUse &parts)
    {
        if (parts.GetCount() > 0)
            Parts(parts.Get());
        else
            m_stream.WriteInt(0);
    }

    void Attributes(CList<CBnfAttribute *> &attributes)
    {
        m_stream.WriteInt(attributes.GetCount());
        for (int32_t i = 0; i < attributes.GetCount(); ++i) {
            CBnfAttribute &a = *attributes.ElementAt(i);
            m_stream.WriteText(a.m_name).WriteText(a.m_value).WriteChar(a.m_kind).WriteChar(a.m_placed);
            // An attribute that is not placed ends after its four fields. A placed one goes on
            // with nine more: four doubles, four small values and the layer position.
            if (!a.IsPlaced())
                continue;
            m_stream.WriteDouble(a.X()).WriteDouble(a.Y()).WriteDouble(a.Height()).WriteDouble(a.Angle());
            m_stream.WriteInt(a.Mirror()).WriteChar(a.Alignment()).WriteChar(a.Font()).WriteChar(a.Flag());
            m_stream.WriteInt(m_layers.IndexOf(a.Layer()));
        }
    }

    // Shared by pins and vias. Components write the same five values in the same order themselves,
    // so a change of layout here concerns them as well.
    void Placement(double x, double y, double rotation, int32_t mirror, double scale)
    {
        m_stream.WriteDouble(x).WriteDouble(y).WriteDouble(rotation).WriteInt(mirror).WriteDouble(scale);
    }

    void Contents(const char *producer, int forced)
    {
        CLogger &log = m_file.GetLogger();
        log.Print(LogLog, "Writing Header");
        m_stream.WriteFrame("Bnf_File", producer, CBnfFile::Timestamp(), m_file.m_headerTexts);
        m_stream.WriteBool(forced);
        for (double real : m_file.m_reals)
            m_stream.WriteDouble(real);
        // All five list counts stand here and the sections below do not repeat them, so the lists
        // must not grow or shrink until the last section is written.
        m_stream.WriteInt(m_file.m_layers.GetCount()).WriteInt(m_file.m_graphics.GetCount());
        m_stream.WriteInt(m_file.m_padstacks.GetCount()).WriteInt(m_file.m_components.GetCount());
        m_stream.WriteInt(m_file.m_nets.GetCount());
        m_stream.WriteDouble(m_file.m_box.cx).WriteDouble(m_file.m_box.cy);
        m_stream.WriteDouble(m_file.m_box.width).WriteDouble(m_file.m_box.height);

        log.Print(LogLog, "Writing Layers");
        // A record's place in its list is what the other sections refer to, so each section must
        // be written in list order, the order in which the look-ups number the records.
        for (int32_t i = 0; i < m_file.m_layers.GetCount(); ++i) {
            CBnfLayer &layer = *m_file.m_layers.ElementAt(i);
            layer.m_graphic.Write(m_stream);
            m_stream.WriteInt(layer.m_type).WriteText(layer.m_function).WriteText(layer.m_title);
        }

        log.Print(LogLog, "Writing Graphics");
        for (int32_t i = 0; i < m_file.m_graphics.GetCount(); ++i)
            m_file.m_graphics.ElementAt(i)->Write(m_stream);

        log.Print(LogLog, "Writing Padstacks");
        for (int32_t i = 0; i < m_file.m_padstacks.GetCount(); ++i)
            Parts(m_file.m_padstacks.ElementAt(i)->m_parts);

        log.Print(LogLog, "Writing Components");
        for (int32_t i = 0; i < m_file.m_components.GetCount(); ++i) {
            CBnfComponent &c = *m_file.m_components.ElementAt(i);
            m_stream.WriteInt(c.m_code);
            m_stream.WriteDouble(c.m_x).WriteDouble(c.m_y).WriteDouble(c.m_rotation);
            m_stream.WriteInt(c.m_mirror).WriteDouble(c.m_scale);
            Parts(c.m_packageParts);
            Parts(c.m_boardParts);
            Attributes(c.m_attributes);
            m_stream.WriteInt(c.m_pins.GetCount());
            for (int32_t p = 0; p < c.m_pins.GetCount(); ++p) {
                CBnfPin &pin = *c.m_pins.ElementAt(p);
                Parts(pin.m_parts);
                Parts(pin.m_secondParts);
                // Exactly one recorded entry is used up per pin, even when it is -1; skipping one
                // would shift all later pins. If the first component has two pins, the first pin
                // of the second component takes entry 2.
                int32_t padstack = m_pinPadstacks ? *m_pinPadstacks++ : m_padstacks.IndexOf(pin.m_padstack);
                m_stream.WriteInt(padstack);
                // A pin whose padstack is not found has neither the absolute flag nor a placement;
                // its attributes follow directly after the -1.
                if (padstack != -1) {
                    m_stream.WriteBool(pin.m_absolute);
                    Placement(pin.m_x, pin.m_y, pin.m_rotation, pin.m_mirror, pin.m_scale);
                }
                Attributes(pin.m_attributes);
            }
        }

        log.Print(LogLog, "Writing Nets");
        for (int32_t i = 0; i < m_file.m_nets.GetCount(); ++i) {
            CBnfNet &net = *m_file.m_nets.ElementAt(i);
            m_stream.WriteInt(net.m_netGraphics.GetCount());
            for (int32_t g = 0; g < net.m_netGraphics.GetCount(); ++g) {
                CBnfNetGraphic &graphic = *net.m_netGraphics.ElementAt(g);
                m_stream.WriteInt(m_layers.IndexOf(graphic.m_layer));
                graphic.Write(m_stream);
            }
            m_stream.WriteInt(net.m_pinRefs.GetCount());
            for (int32_t r = 0; r < net.m_pinRefs.GetCount(); ++r) {
                // Recorded positions come in pairs, component then pin, and run on across nets:
                // the third reference of the board reads entries 4 and 5. The reference itself is
                // not fetched in this case.
                if (m_pinRefPositions) {
                    m_stream.WriteInt(m_pinRefPositions[0]).WriteInt(m_pinRefPositions[1]);
                    m_pinRefPositions += 2;
                    continue;
                }
                CBnfPinRef &reference = *net.m_pinRefs.ElementAt(r);
                // Starts at -1 so that there is a defined value to write if the component is not
                // found.
                int32_t index = -1;
                CBnfComponent *component = m_components.Find(reference.m_component, index);
                // The pin is searched for only within the component found. Without a component its
                // position is -1, so a reference takes two integers either way.
                m_stream.WriteInt(index).WriteInt(
                    component ? m_pins.IndexOf(component->m_pins, reference.m_pin.c_str()) : -1);
            }
            m_stream.WriteInt(net.m_vias.GetCount());
            for (int32_t v = 0; v < net.m_vias.GetCount(); ++v) {
                CBnfVia &via = *net.m_vias.ElementAt(v);
                // Unlike a pin, a via has its placement written whatever the padstack position is.
                m_stream.WriteInt(m_padstacks.IndexOf(via.m_padstack));
                Placement(via.m_x, via.m_y, via.m_rotation, via.m_mirror, via.m_scale);
            }
            Attributes(net.m_attributes);
        }
    }

private:
    // Whether the check's positions cover the board as it stands: one per pin, two per pin reference.
    bool Recorded(const CBoardLookups &look)
    {
        // Counts what Contents will use up: 3 pins and 2 references call for 3 and 4 entries. This
        // keeps the pointers from running past the vectors. Only counts are compared, so the
        // caller still has to leave the board unchanged between check and write.
        size_t pins = 0, references = 0;
        for (int32_t i = 0; i < m_file.m_components.GetCount(); ++i)
            pins += static_cast<size_t>(m_file.m_components.ElementAt(i)->m_pins.GetCount());
        for (int32_t i = 0; i < m_file.m_nets.GetCount(); ++i)
            references += static_cast<size_t>(m_file.m_nets.ElementAt(i)->m_pinRefs.GetCount());
        return look.pinPadstacks.size() == pins && look.pinRefPositions.size() == 2 * references;
    }

    CBnfFile &m_file;
    // The file's own stream, which must be open before Contents is called.
    CStream &m_stream;
    const CNameIndex<CBnfLayer> &m_layers;
    const CNameIndex<CGraphic> &m_graphics;
    const CNameIndex<CBnfPadstack> &m_padstacks;
    const CNameIndex<CBnfComponent> &m_components;
    CListPositions<CBnfPin> &m_pins;
    // The next unread entry in the look-ups' vector, or null to look names up. The vectors belong
    // to CBoardLookups and must not be resized while the Writer is in use.
    const int32_t *m_pinPadstacks = nullptr;
    const int32_t *m_pinRefPositions = nullptr;
};

} // namespace

void WriteContentsWith(CBnfFile &file, CBoardLookups &look, const char *producer, int forced)
{
    Writer(file, look).Contents(producer, forced);
}

void CBnfFile::WriteContents(const char *producer, int forced)
{
    // Fresh look-ups have recorded set to false, so here every reference is resolved by name.
    CBoardLookups look(*this);
    WriteContentsWith(*this, look, producer, forced);
}

bool CBnfFile::Write(const char *path, const char *producer, int forced)
{
    // Opening comes before the check, which may remove records, so a path that cannot be opened
    // leaves the board as it was.
    if (!m_stream.Open(path, 'w', true)) {
        m_logger.Print(LogFatal, "Unable to open outputfile %s", path ? path : "");
        return false;
    }
    // A board checked here is written through the check's look-ups: its lists are indexed once.
    std::optional<CBoardLookups> checked;
    // Stays empty for a board already marked as checked, and that tells the lambda below which way
    // to write.
    if (!m_checked) {
        checked.emplace(*this);
        // Must finish before anything is written, as the header's counts have to be those of the
        // board after the check.
        CheckWith(*this, *checked);
    }
    m_logger.Print(LogLog, "Writing %s", path);
    // The lambda captures by reference, so it uses the look-ups held in `checked` and must run
    // before this function returns. The result reported to the caller is that of WriteAndSeal.
    return WriteAndSeal(m_stream, m_logger, [&] {
        if (checked)
            WriteContentsWith(*this, *checked, producer, forced);
        else
            WriteContents(producer, forced);
    });
}

} // namespace Xnf
