# The builds that check the project beyond its tests; each is off unless its
# preset turns it on. Included before any target or test is defined.
include(${CMAKE_CURRENT_LIST_DIR}/Sanitizers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Coverage.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Memcheck.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/StaticAnalysis.cmake)
