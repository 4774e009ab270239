// Device and net lists of a converter context made from the interpreted schematic model, and their
// hand-over to the KXL writer library.
#ifndef DXEDIF_NETLIST_H
#define DXEDIF_NETLIST_H

#include "enginecontext.h"
#include "netconv/netlist_model.h"

#include <xnf/snf.h>

#include <functional>

// The attribute that holds a part's description unless the context names another.
inline constexpr const char *kDefaultDescriptionAttribute = "Part_Description";

// Builds the lists (and the counts) in the context, in write mode hands them to the writer
// library, and releases them again. -1 when the lists could not be made or, in write mode, the
// writer could not be loaded, lacks an entry or reports a failure.
int GenerateNetlist(Xnf::CSnfFile &model, ConverterContext *context, EngineContext *sink,
                    const char *descriptionAttribute, bool writeMode);

// The step that hands the filled lists over: 0 written, -1 failed, kWriterMissing when there is no
// writer (the count lines are then left out).
inline constexpr int kWriterMissing = -2;
using NetlistWriter = std::function<int(ConverterContext &)>;
// How the records hold their texts: Shared, the model's own texts (the model outlives the lists and
// does not change while they live), texts made here kept once in the lists' arena and the arena's
// empty text; Copied, a copy of its own in each record. The lists read the same either way.
enum class NetlistTexts { Shared, Copied };
// GenerateNetlist with the hand-over given; none counts only.
int GenerateNetlistWith(Xnf::CSnfFile &model, ConverterContext *context, const char *descriptionAttribute,
                        const NetlistWriter &writer, NetlistTexts texts = NetlistTexts::Shared);

#endif
