module docshelper

go 1.19
