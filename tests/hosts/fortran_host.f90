! A Fortran host: plain external calls (the compiler adds the trailing underscore), every
! argument by reference, texts zero-terminated by the host, text values as an array of addresses.
program fortran_host
  use, intrinsic :: iso_c_binding, only: c_ptr, c_loc, c_char, c_null_char
  implicit none
  integer(8) :: handle
  integer :: status, id, inputs, outputs, inputLength, outputLength, i, m, checks, failures
  character(len=1024) :: message
  character(kind=c_char, len=5), target :: both
  type(c_ptr) :: texts(1)
  real(8) :: reals(1), at(1), out(10)
  real(8) :: unused(1)
  character(len=16) :: names(6)
  integer :: lengths(6)
  real(8) :: expected(9, 6)

  names = [character(len=16) :: 'roots', 'InternalPoints', 'matrixA', 'matrixB', 'Lagrange', &
           'NodalPoints']
  lengths = [3, 1, 9, 9, 3, 1]
  expected = 0
  expected(1:3, 1) = [0d0, 0.5d0, 1d0]
  expected(1, 2) = 1
  expected(:, 3) = [-3d0, -1d0, 1d0, 4d0, 0d0, -4d0, -1d0, 1d0, 3d0]
  expected(:, 4) = [4d0, 4d0, 4d0, -8d0, -8d0, -8d0, 4d0, 4d0, 4d0]
  expected(1:3, 5) = [0.375d0, 0.75d0, -0.125d0]
  expected(1, 6) = 3
  checks = 0
  failures = 0
  status = 0
  message = ''
  unused = 0

  handle = 0
  call eo_create(handle, unused, unused)
  call check(handle /= 0, 'create')

  both = 'BOTH' // c_null_char
  texts(1) = c_loc(both)
  call eo_set_parameter(handle, 'Boundary' // c_null_char, unused, unused, reals, texts, &
                        status, message)
  reals(1) = 1
  call eo_set_parameter(handle, 'InternalPoints' // c_null_char, unused, unused, reals, texts, &
                        status, message)
  reals(1) = 0
  call eo_set_parameter(handle, 'alfa' // c_null_char, unused, unused, reals, texts, status, &
                        message)
  call eo_set_parameter(handle, 'beta' // c_null_char, unused, unused, reals, texts, status, &
                        message)
  call check(status == 0, 'four parameters accepted')

  at(1) = 0.25d0
  do m = 1, 6
    call eo_check_method(handle, trim(names(m)) // c_null_char, id, inputs, outputs, status, &
                         message)
    call check(id == m - 1 .and. outputs == 1, 'method identifier')
    outputLength = -1
    call eo_method_details(handle, trim(names(m)) // c_null_char, id, unused, inputLength, &
                           unused, unused, unused, outputLength, unused, unused, unused, &
                           status, message)
    call check(outputLength == lengths(m), 'output length')
    out = 99
    call eo_calc(handle, trim(names(m)) // c_null_char, id, unused, unused, unused, at, &
                 unused, unused, unused, out, unused, unused, status, message)
    do i = 1, lengths(m)
      call check(out(i) == expected(i, m), trim(names(m)))
    end do
    call check(out(lengths(m) + 1) == 99, 'nothing past the output length')
  end do
  call check(status == 0, 'every method succeeded')

  inputs = -1
  call eo_check_method(handle, 'matrixC' // c_null_char, id, inputs, outputs, status, message)
  i = index(message, c_null_char)
  call check(id == 65535 .and. status == 2 .and. inputs == -1, 'not found')
  call check(i > 1, 'message terminated')
  if (i > 1) call check(message(1:i - 1) == "method 'matrixC' not found", 'not-found message')

  call eo_destroy(handle, unused, unused)
  print '(a, i0, a, i0, a)', 'fortran_host: ', checks - failures, ' passed, ', failures, ' failed'
  if (failures > 0) stop 1

contains

  subroutine check(ok, what)
    logical, intent(in) :: ok
    character(len=*), intent(in) :: what
    checks = checks + 1
    if (.not. ok) then
      failures = failures + 1
      print '(2a)', 'FAILED: ', what
    end if
  end subroutine check

end program fortran_host
