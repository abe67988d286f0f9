# The Debian package, made by CPack from the install rules: the program in
# /usr/bin, its module in /usr/lib/sorvex, the sample in /usr/share/sorvex.
# scripts/make-dist runs it with SOURCE_DATE_EPOCH set, so that the same
# sources give the same bytes.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Sorvex developers <sorvex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moves vertex map values from Left to Right maps in LWO2 objects")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvex is a modeler command for character riggers: after half a model is mirrored, it moves the values of the vertex maps named for one side (LeftArm) into the maps named for the other (RightArm), for the points on one side of x = 0. This package holds the sorvex program, which runs the command's module on LWO2 object files from a shell, and draws pictures of their maps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
