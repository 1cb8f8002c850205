/*
 * Spells a product as text, omitting harmonic 1 and imd 0.
 */
#include "MeasurementProduct.h"

std::string MeasurementProduct::label() const {
    std::string s = "fund " + std::to_string(fund);
    if (harmonic != 1) s += " ×" + std::to_string(harmonic);
    if (imd > 0) s += " imd +" + std::to_string(imd);
    // Negated because the literal already carries the minus sign.
    if (imd < 0) s += " imd −" + std::to_string(-imd);
    return s + " state " + std::to_string(state);
}
