# xo_add_resources(<target> <script.rc> [INCLUDE_DIRS dir...] [DEFINES name=value...])
#
# Compiles the resource script with rcc at build time into a C++ source holding the module's
# resource table and adds that source to <target>. The script's own folder and the stand-in's
# headers (for <windows.h>) are searched for #include files and bitmaps; files the script
# reads are tracked, so editing one recompiles it. Not for Win32 builds, which use windres.
set(XO_RCC_WINAPI_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR}/../../winapi/include CACHE INTERNAL "")

function(xo_add_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS;DEFINES" ${ARGN})
  get_filename_component(script_path ${script} ABSOLUTE)
  get_filename_component(script_name ${script} NAME_WE)
  get_filename_component(script_dir ${script_path} DIRECTORY)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/rcc_${target})
  set(out ${out_dir}/${script_name}_resources.cpp)
  set(args -I ${script_dir})
  foreach(dir ${R_INCLUDE_DIRS})
    get_filename_component(abs ${dir} ABSOLUTE)
    list(APPEND args -I ${abs})
  endforeach()
  get_filename_component(winapi_include ${XO_RCC_WINAPI_INCLUDE_DIR} ABSOLUTE)
  list(APPEND args -I ${winapi_include})
  foreach(def ${R_DEFINES})
    list(APPEND args -D ${def})
  endforeach()
  file(MAKE_DIRECTORY ${out_dir})
  add_custom_command(
    OUTPUT ${out}
    COMMAND rcc ${args} -o ${out} --depfile ${out}.d ${script_path}
    DEPENDS rcc ${script_path}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${winapi_include})
endfunction()
