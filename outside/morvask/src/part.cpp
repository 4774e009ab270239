/*
 * Stores a part's names and pins as given, without checks.
 */
#include "morvask/part.h"

Part::Part(const QString& name, const QString& modelName, const QStringList& pins)
    : m_name(name), m_modelName(modelName), m_pins(pins)
{
}

Part::~Part() = default;
