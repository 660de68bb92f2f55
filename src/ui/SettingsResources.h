#pragma once
// Registers the icons of resources/settings.qrc (category icons, mailfolder, up to date).
// They live in a static library, whose resource registration the linker would otherwise drop.
void EnsureSettingsResources();
