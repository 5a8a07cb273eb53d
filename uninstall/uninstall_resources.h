#pragma once

#include "resource_source.h"

// The uninstaller's own resources: its icon, its strings and its five dialog layouts, served
// to the framework. Creating the object does not install it; Install does.
class CUninstallResources final : public CResourceSource {
public:
    // Makes this the framework's source for the rest of the program.
    void Install() const { SetFrameworkResources(this); }

    std::string String(unsigned id) const override;
    const QxSchuiMenuItem* Menu(unsigned id, int& count) const override;
    const QxSchuiAccelerator* Accelerators(unsigned id, int& count) const override;
    const QxSchuiDialog* Dialog(unsigned id) const override;
    QPixmap Image(unsigned kind, unsigned id, int* hotX, int* hotY) const override;

    std::string ApplicationTitle() const override;
    QIcon ApplicationIcon() const override;
};
