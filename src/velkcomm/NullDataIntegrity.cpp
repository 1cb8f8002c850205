#include "velkcomm/NullDataIntegrity.h"

#include "velkcomm/VCLibraryStatic.h"

NullDataIntegrity& NullDataIntegrity::shared() { return vcLibraryStatic<NullDataIntegrity>(); }
