#include "ui/SettingsResources.h"

#include <QtGlobal>

static void RegisterSettingsResources() { Q_INIT_RESOURCE(settings); }

void EnsureSettingsResources() {
    static const bool registered = (RegisterSettingsResources(), true);
    (void)registered;
}
