// The package information of the widget layer, read by the IDE from the module file.

#include <rtl/ModuleResources.hpp>

BPL_PACKAGE_INFO("Description=Visual component library: forms, tree view, buttons, progress bar "
                 "and dialogs over Qt Widgets\n"
                 "Options=runtime,ide\n"
                 "Requires=rtl250\n"
                 "Contains=Vcl.Graphics,Vcl.Controls,Vcl.Forms,Vcl.ComCtrls,Vcl.Buttons,"
                 "Vcl.Dialogs\n")
