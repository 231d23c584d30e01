// SPDX-License-Identifier: MIT
#include "alertkinds.h"

#include <bit>

// The table is checked here, once, when the alerts library is built: a new
// row that breaks it does not compile.
namespace {

// Three predicates walk the alert table at compile time, and the static_asserts at the end turn a
// false result into a build error. Together they keep one look for each family, a separate single
// bit for each kind that can be switched, and separate check boxes. The lookups in the header take
// the first row that fits, so they depend on this.
constexpr bool EveryFamilyHasOneLook()
{
    for (std::size_t f = 0; f < kAlertFamilyCount; ++f) {
        int looks = 0;
        for (const AlertKind& kind : kAlertKinds)
            looks += kind.look && kind.family == AlertFamily(f);
        if (looks != 1)
            return false;
    }
    // A look without a family would be counted by kAlertFamilyCount, yet LookOf could not find it.
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.look && !kind.family)
            return false;
        if (kind.family && std::size_t(*kind.family) >= kAlertFamilyCount)
            return false;
    }
    return true;
}

constexpr bool BitsAreSingleAndDistinct()
{
    int32_t seen = 0;
    for (const AlertKind& kind : kAlertKinds) {
        if (kind.bit == 0) {
            // Always raised: nothing to tick, and something to raise.
            if (kind.box || !kind.family)
                return false;
            continue;
        }
        // `seen` gathers the earlier rows' bits: after 0x001 and 0x002 it is 0x003, so a second
        // 0x002 fails.
        if (!std::has_single_bit(uint32_t(kind.bit)) || (seen & kind.bit) != 0)
            return false;
        seen |= kind.bit;
    }
    return true;
}

constexpr bool CheckBoxesAreDistinct()
{
    for (const AlertKind& a : kAlertKinds) {
        for (const AlertKind& b : kAlertKinds) {
            if (&a != &b && a.box && b.box &&
                (a.box->id == b.box->id || a.box->order == b.box->order))
                return false;
        }
    }
    return true;
}

static_assert(EveryFamilyHasOneLook(), "each alert family needs exactly one row with its look");
static_assert(BitsAreSingleAndDistinct(),
              "each alert kind needs a bit of its own, or 0 and a family");
static_assert(CheckBoxesAreDistinct(),
              "each check box needs a control number and a place of its own");

} // namespace
