# TEVRA_COMPONENTS narrows a build to some component directories (paths
# relative to the source root, ";"-separated). Empty means everything.
set(TEVRA_COMPONENTS "" CACHE STRING "Component directories to build; empty builds all")

# A directory is selected when it lies inside a selected component, or when a
# selected component lies inside it (so that parents of a selection are entered).
function(tevra_component_selected dir result)
    if(NOT TEVRA_COMPONENTS)
        set(${result} TRUE PARENT_SCOPE)
        return()
    endif()
    foreach(component IN LISTS TEVRA_COMPONENTS)
        string(FIND "${dir}/" "${component}/" dirInsideComponent)
        string(FIND "${component}/" "${dir}/" componentInsideDir)
        if(dirInsideComponent EQUAL 0 OR componentInsideDir EQUAL 0)
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} FALSE PARENT_SCOPE)
endfunction()

# Adds a sub-directory given relative to the current source directory.
function(tevra_add_component subdir)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${subdir})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${subdir}/CMakeLists.txt)
        return()
    endif()
    tevra_component_selected(${relative} selected)
    if(selected)
        add_subdirectory(${subdir})
    endif()
endfunction()
