# Lays out one app's install tree for its installer (cmake -P):
#   TREE      folder to fill (emptied first)
#   PROGRAM   the app program; LIBRARIES: libraries beside it (";"-list, "|" on the command line)
#   PDFIUM    libpdfium.so;  WEB_EXTENSION  the shell's web extension module
#   QPDF      the qpdf program;  ICON  the app's SVG icon;  UNINSTALL  the uninstaller
#   STRIP     the strip program: debug information stays in the build tree
#   FONTS     optional: a folder carried as the tree's `fonts` (the editor's document fonts)
string(REPLACE "|" ";" LIBRARIES "${LIBRARIES}")
file(REMOVE_RECURSE ${TREE})
file(MAKE_DIRECTORY ${TREE}/pdfium ${TREE}/web-extensions ${TREE}/qpdf)

function(copy_stripped from to)
  execute_process(COMMAND ${STRIP} --strip-debug -o ${to} ${from} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not strip ${from}")
  endif()
  file(CHMOD ${to} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endfunction()

get_filename_component(program_name ${PROGRAM} NAME)
copy_stripped(${PROGRAM} ${TREE}/${program_name})
foreach(library IN LISTS LIBRARIES)
  get_filename_component(library_name ${library} NAME)
  copy_stripped(${library} ${TREE}/${library_name})
endforeach()
copy_stripped(${PDFIUM} ${TREE}/pdfium/libpdfium.so)
get_filename_component(extension_name ${WEB_EXTENSION} NAME)
copy_stripped(${WEB_EXTENSION} ${TREE}/web-extensions/${extension_name})
copy_stripped(${UNINSTALL} ${TREE}/uninstall)
# qpdf is Debian's program; the app looks for it in its qpdf folder first.
file(COPY_FILE ${QPDF} ${TREE}/qpdf/qpdf)
file(CHMOD ${TREE}/qpdf/qpdf PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(COPY_FILE ${ICON} ${TREE}/icon.svg)
if(FONTS)
  if(NOT EXISTS ${FONTS}/fonts.json)
    message(FATAL_ERROR "no fonts.json in ${FONTS}")
  endif()
  file(COPY ${FONTS}/ DESTINATION ${TREE}/fonts)
endif()
