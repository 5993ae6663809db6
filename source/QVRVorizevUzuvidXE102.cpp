// The package module QVRVorizevUzuvidXE102.bpl: what it requires and contains, read by the IDE
// from the module file before it runs any of the module's code.

#include "QVRVorizevUzuvidWizard.h"

#include <host/PackageModule.hpp>
#include <rtl/ModuleResources.hpp>

BPL_PACKAGE_INFO("Description=QVRVorizevUzuvid: An IDE Expert to allow you to browse the loaded "
                 "packages in the IDE.\n"
                 "Options=designtime\n"
                 "Requires=rtl250,vcl250,designide250\n"
                 "Contains=QVRVorizevUzuvidXE102,QVRVorizevUzuvidProgressForm,"
                 "QVRVorizevUzuvidForm,QVRVorizevUzuvidWizard\n")

BPL_UNIT_REGISTER(QVRVorizevUzuvidWizard, QVRVorizevUzuvidWizard::Register)
