# One case of JucePatchTest.cmake: the patch step run as configuring runs it.
include(${MODULE})
velko_patch_juce_file(FILE ${FILE} ORIGINAL ${ORIGINAL} PATCH ${PATCH} OUTPUT ${OUTPUT} WORK_DIR ${CASE_WORK_DIR})
