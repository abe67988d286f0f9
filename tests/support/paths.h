// Where the tests find the built files and the fixtures.
#pragma once

static const char kModulePath[] = SORVEX_MODULE_PATH;
static const char kSourceDir[] = SORVEX_SOURCE_DIR;
static const char kBinaryDir[] = SORVEX_BINARY_DIR;
static const char kLwoFixtureDir[] = SORVEX_LWO_FIXTURE_DIR; // LWO2 files made by other programs
static const char kBadModuleDir[] = SORVEX_BAD_MODULE_DIR;
