#pragma once

// What an expert that shows the IDE's packages in a tree offers the IDE to run without a
// person, as a plug-in offers commands: the IDE calls them, and never reaches into the expert's
// windows. The expert answers it through QueryInterface on the IOTAWizard it registered; the
// IDE takes it for one use, as the expert's own code.

#include "ToolsAPI.hpp"

struct IHearthViewerCommands : IInterface {
    RTL_INTERFACE(IHearthViewerCommands, IInterface, "{799DF654-1213-46BF-B743-6665C099CA72}")
    // Writes the tree of the IDE's packages to fileName as the viewer's own Export Tree...
    // command does (JSON for a name ending in .json, indented text otherwise), without showing
    // the viewer. The file is replaced only once written in full; raises EFCreateError when it
    // cannot be written.
    virtual void ExportTree(const QString &fileName) = 0;
    // In the viewer that is open now: selects the node of the package named packageName, as a
    // click on it does. False, and nothing changed, when the tree has no such package; raises
    // EInvalidOperation when the viewer is not open.
    virtual bool SelectPackage(const QString &packageName) = 0;
    // Unloads the selected package when it is loaded and loads it when it is not, as the
    // viewer's Load/Unload button does. Raises what the load or unload raises, and
    // EInvalidOperation when the viewer is not open or no package is selected.
    virtual void ToggleSelectedPackage() = 0;

protected:
    ~IHearthViewerCommands() = default;
};
