# Fails when program code (graphics/ and every folder above it) reaches past
# the seam, however spelled: an include of pc/ or hosts/, of a dos/ header
# meant for hosts, of a system header beyond the C++ standard library, or with
# ".." anywhere in its path; a cost table lookup or the machine by name. wux
# and its PNG input may include the headers of the png library
# (hosts/picture/png_writer.h, hosts/picture/output_file.h), their one host library.
#
# cmake -DSOURCE_DIR=REPO [-DFILES=a.cpp,b.h] -P seam_check.cmake: FILES
# (paths in the repository) or, without them, every program folder.
set(program_dirs graphics vector main glowdab orblet grafa finroll standins tools)
set(host_only_dos process_context session service_state video_bios_adapter)
set(standard_headers algorithm array atomic bit bitset cassert cctype cerrno cfloat chrono climits cmath
    compare concepts cstddef cstdint cstdio cstdlib cstring ctime deque exception functional initializer_list
    iterator limits list map memory new numbers numeric optional random ranges set source_location span
    sstream stdexcept string string_view tuple type_traits unordered_map unordered_set utility variant vector)
string(REPLACE "," ";" FILES "${FILES}")
if(NOT FILES)
  foreach(dir ${program_dirs})
    file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${dir}/*.cpp" "${SOURCE_DIR}/${dir}/*.h")
    list(APPEND FILES ${found})
  endforeach()
endif()
set(failures "")
foreach(name ${FILES})
  file(STRINGS "${SOURCE_DIR}/${name}" lines REGEX "#include|cost\\(\\)|CostProfile|Pc\\(\\)|pc::Machine")
  foreach(line IN LISTS lines)
    set(bad "")
    if(line MATCHES "#include *[\"<][^\">]*\\.\\.")
      set(bad "include past the roots")
    elseif(line MATCHES "#include *<([^>]+)>")
      list(FIND standard_headers "${CMAKE_MATCH_1}" known)
      if(known EQUAL -1)
        set(bad "includes <${CMAKE_MATCH_1}>, not a C++ standard header")
      endif()
    elseif(line MATCHES "#include *\"(pc|hosts)/([a-z_/]+\\.h)")
      set(header "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
      if(NOT (header MATCHES "^hosts/picture/(png_writer|output_file)\\.h$" AND name MATCHES "^tools/(wux|png_picture)\\.cpp$"))
        set(bad "includes ${header}")
      endif()
    elseif(line MATCHES "#include *\"dos/([a-z_]+)\\.h")
      list(FIND host_only_dos "${CMAKE_MATCH_1}" host_only)
      if(NOT host_only EQUAL -1)
        set(bad "includes dos/${CMAKE_MATCH_1}.h, which is for hosts")
      endif()
    elseif(line MATCHES "(cost\\(\\)|CostProfile|Pc\\(\\)|pc::Machine)")
      set(bad "reaches the machine (${CMAKE_MATCH_1})")
    endif()
    if(bad)
      string(APPEND failures "${name}: ${bad}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "Program code past the seam:\n${failures}")
endif()
