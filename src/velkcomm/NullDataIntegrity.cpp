// The integrity that checks nothing: every value is 0.
#include "velkcomm/NullDataIntegrity.h"

#include "velkcomm/VCLibraryStatic.h"

NullDataIntegrity& NullDataIntegrity::shared() {
    return vcLibraryStatic<NullDataIntegrity>();
}
